// The console's ANSI driver behind DOS direct console output: interprets cursor movement,
// erase, SGR, save/restore and its own wrap switch; keeps its cursor in the BIOS cursor.
// Bytes written through DOS go through its parser; a caller that has parsed a sequence
// already hands it over as numbers (DosConsoleControl), and the parser ends in the same call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Interrupt 21h function 06h with DL = byte. FFh is shown like any other byte.
void DosConsoleOutput(uint8_t byte);
// Interrupt 21h function 40h on the console: length bytes as DosConsoleOutput writes them one
// by one, the glyphs of a row stored in one loop.
void DosConsoleOutputText(const uint8_t* text, size_t length);

// A control sequence ESC [ parameters final, as numbers. The parameters are digits, ';' and
// the private markers < = > ?; a marker anywhere marks the whole sequence private.
struct AnsiSequence {
    static constexpr int kMaxParams = 16;
    static constexpr int kMaxParamValue = 9999;
    int params[kMaxParams];  // [0, count) set: a parse stores each parameter it opens
    int count = 0;           // the parameters opened; digits past the last one go on into it
    bool privateMarker = false;
    uint8_t final = 0;
};
// The parameters' grammar, byte by byte. A digit goes into the number being collected (opening
// the first parameter); ';' closes it and opens the next one, and past the last one the
// digits go on into it; a marker marks the whole sequence. The number being collected is held
// apart from the list, so that a parse in one loop keeps it in a register.
struct AnsiParameterParse {
    int current = 0;
    bool digitFirst = false;  // a digit opened the first parameter

    void Take(uint8_t byte, AnsiSequence& s) {
        if (static_cast<unsigned>(byte - '0') <= 9) {
            digitFirst = true;
            current = std::min(current * 10 + (byte - '0'), AnsiSequence::kMaxParamValue);
        } else if (byte != ';') {
            s.privateMarker = true;
        } else {
            if (s.count == 0) s.count = 1;
            if (s.count < AnsiSequence::kMaxParams) {
                s.params[s.count - 1] = current;
                ++s.count;
                current = 0;
            }
        }
    }
    void End(uint8_t final, AnsiSequence& s) const {
        if (s.count == 0 && digitFirst) s.count = 1;
        if (s.count) s.params[s.count - 1] = current;
        s.final = final;
    }
};
// The sequence whose parameter bytes are bytes[0, length) and whose final byte is final.
AnsiSequence ParseAnsiSequence(const uint8_t* bytes, size_t length, uint8_t final);

// Carries out a parsed sequence as the driver carries out the same sequence written byte by
// byte. text[0, length) is the sequence after its ESC, for where console bytes are copied (a
// redirected console, the test tap).
void DosConsoleControl(const AnsiSequence& sequence, const uint8_t* text, size_t length);

// A character kept whole (one that is no single code page 932 byte) in columns 1 or 2,
// written at the cursor in the current attribute as a glyph byte is; one of two columns
// takes the next cell as its right half and never starts in the last column. When the table
// of held characters is full, it shows as kHeldCharacterByte in each column. Where bytes are
// copied (a redirected console, the test tap) it goes as its Shift-JIS stand-in.
void DosConsoleOutputCell(uint32_t scalar, int columns);
// A combining mark joined to the character that the cell at row, col (0-based) is part of;
// the cursor stays. A character holds tty::kMostMarks marks at most; a further one, and one
// the table of held characters has no room for, is dropped. Nothing goes where bytes are
// copied.
void DosConsoleJoinMark(int row, int col, uint32_t mark);

// Interrupt 2Fh AX = 1A00h: the driver is present (AL = FFh).
bool AnsiDriverInstalled();
// The presence rule: standard output is a terminal whose TERM is set and not "dumb".
// Tests set it directly.
void SetAnsiDriverInstalled(bool installed);

// The driver's state, for tests and for the start of a run.
struct AnsiDriverState {
    uint8_t attribute = 0x07;
    bool wrap = true;
    uint8_t savedRow = 0;
    uint8_t savedCol = 0;
};
AnsiDriverState AnsiDriverSnapshot();
// Tests: every byte of console output is also appended to *sink (nullptr stops it).
void TapConsoleOutput(std::string* sink);
void ResetAnsiDriver();

}  // namespace pc
