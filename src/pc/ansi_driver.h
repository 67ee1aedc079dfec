// The console's ANSI driver behind DOS direct console output: interprets cursor movement,
// erase, SGR, save/restore and its own wrap switch; keeps its cursor in the BIOS cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Interrupt 21h function 06h with DL = byte. FFh is shown like any other byte.
void DosConsoleOutput(uint8_t byte);
// Interrupt 21h function 40h on the console: length bytes as DosConsoleOutput writes them one
// by one, the glyphs of a row stored in one loop.
void DosConsoleOutputText(const uint8_t* text, size_t length);

// A character kept whole in one cell (a BMP scalar that is no single code page 932 byte),
// written at the cursor in the current attribute as a glyph byte is. Where bytes are copied
// (a redirected console, the test tap) it goes as its Shift-JIS stand-in.
void DosConsoleOutputCell(uint16_t scalar);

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
