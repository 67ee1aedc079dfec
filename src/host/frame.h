// A picture of the PC text screen, as the renderer draws it. The hosted PC builds one from
// its screen model; the renderer knows nothing else of the PC.
#pragma once

#include <cstdint>

namespace host {

struct Cell {
    uint8_t ch = ' ';     // a code page 932 byte: ASCII, a lead or trail byte, half-width kana
    uint8_t attr = 0x07;  // the PC text attribute
};

struct Frame {
    int rows = 0;
    int cols = 0;
    const Cell* cells = nullptr;  // rows * cols cells, row by row
    int cursorRow = 0;            // 0-based
    int cursorCol = 0;
    bool cursorVisible = true;
};

}  // namespace host
