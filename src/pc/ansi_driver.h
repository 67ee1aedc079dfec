// The console's ANSI driver behind DOS direct console output: interprets cursor movement,
// erase, SGR, save/restore and its own wrap switch; keeps its cursor in the BIOS cursor.
// Bytes written through DOS go through its parser; the terminal, which parses the host's
// sequences itself, hands it what to do through the typed calls instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Interrupt 21h function 06h with DL = byte. FFh is shown like any other byte.
void DosConsoleOutput(uint8_t byte);
// Interrupt 21h function 40h on the console: length bytes as DosConsoleOutput writes them one
// by one, the glyphs of a row stored in one loop.
void DosConsoleOutputText(const uint8_t* text, size_t length);

// Typed calls, for the interpreter and the console operations, which parse their sequences
// themselves or ask for a setting: each does what the driver does for the same sequence
// written through DOS, ends whatever the byte parser had begun (as that sequence's ESC
// would), and copies the sequence where console bytes are copied (a redirected console, the
// test tap). `text` is the sequence after its ESC; the settings' own calls write theirs only
// while a copy is made.
namespace ansi {

void SelectRendition(const int* params, int count, std::string_view text);  // SGR
void EraseInDisplay(int mode, std::string_view text);                       // ED
void EraseInLine(int mode, std::string_view text);                          // EL
// HVP: row and column from 1, 0 for 1.
void MoveCursor(int row, int column, std::string_view text);
// A sequence the driver takes and does nothing with (a form it does not know): only copied.
void Ignore(std::string_view text);
// The colours and renditions of an attribute byte: ESC [ 0 m, ESC [ fg ; bg m, then ESC [ 1 m
// and ESC [ 5 m for its intensity and blink bits.
void SetAttribute(uint8_t attribute);
void ResetAttributes();  // ESC [ 0 m
void SetWrap(bool on);   // the driver's own wrap: ESC [ = 7 h / l
void Clear();            // ESC [ 2 J: the screen blank, the cursor home

}  // namespace ansi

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
