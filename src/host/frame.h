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
    // One pointer per row, top first, each to the row's cols cells. Rows need not lie in
    // order in memory: the PC screen scrolls by reordering them.
    const Cell* const* rowCells = nullptr;
    int cursorRow = 0;  // 0-based
    int cursorCol = 0;
    bool cursorVisible = true;

    const Cell* Row(int row) const { return rowCells[row]; }
};

}  // namespace host
