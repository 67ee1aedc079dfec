// A picture of the PC text screen, as the renderer draws it. The hosted PC builds one from
// its screen model; the renderer knows nothing else of the PC.
#pragma once

#include <cstdint>

namespace tty {

struct Cell {
    uint8_t ch = ' ';     // a code page 932 byte: ASCII, a lead or trail byte, half-width kana
    uint8_t attr = 0x07;  // the PC text attribute
    // A character that is no single code page 932 byte, shown in place of ch (which is then
    // kHeldCharacterByte), or marks joined to ch's character; 0 for none (see tty/held.h).
    uint16_t held = 0;

    bool operator==(const Cell&) const = default;
};
// Cells compare by their bytes (the renderer's difference), so they have no padding.
static_assert(sizeof(Cell) == 4);

// What a program reading the screen's bytes sees in each cell of a held character.
constexpr uint8_t kHeldCharacterByte = '?';

struct Frame {
    int rows = 0;
    int cols = 0;
    // One pointer per row, top first, each to the row's cols cells. Rows need not lie in
    // order in memory: the PC screen scrolls by reordering them.
    const Cell* const* rowCells = nullptr;
    int cursorRow = 0;  // 0-based
    int cursorCol = 0;
    bool cursorVisible = true;
    // The real window, at least rows x cols; the frame takes its top left corner (0: the
    // frame's own size). Only lines that scroll off the window's top reach its scrollback.
    int windowRows = 0;
    int windowCols = 0;
    // Lines for the window's scrollback, oldest first, at least cols cells each: those that
    // scrolled off the frame's top and were not handed to an earlier frame. The renderer
    // scrolls the window by as many lines, so that they enter its scrollback in order, before
    // it draws the frame.
    const Cell* const* scrolledOff = nullptr;
    int scrolledOffCount = 0;

    const Cell* Row(int row) const { return rowCells[row]; }
};

}  // namespace tty
