// The hosted PC's text screen (display page 0) and the video BIOS services on it. Positions
// here are 0-based, as the BIOS counts.
#pragma once

#include <cstdint>
#include <vector>

#include "tty/frame.h"
#include "tunables.h"

namespace pc {

constexpr uint16_t kBiosDefaultCursorShape = 0x0607;

// A display page's own part: its cells and its cursor.
struct ScreenPage {
    // Each row's cells lie together in cells; rowCells gives the cells of each screen row in
    // order, so that a scroll across the whole width turns the table instead of moving cells.
    std::vector<tty::Cell> cells;
    std::vector<tty::Cell*> rowCells;
    int cursorRow = 0;  // 0 to 255: the BIOS keeps a cursor set off the screen
    int cursorCol = 0;
};

// The page shown is the screen's own ScreenPage part; the other waits in hiddenPage.
struct TextScreen : ScreenPage {
    TextScreen() = default;
    TextScreen(const TextScreen&) = delete;  // rowCells points into cells
    TextScreen& operator=(const TextScreen&) = delete;

    int rows = 25;
    int cols = 80;
    int page = 0;           // the page shown, 0 or 1
    ScreenPage hiddenPage;  // no cells until page 1 is first shown
    uint16_t cursorShape = kBiosDefaultCursorShape;
    uint16_t shiftStatus = 0;  // the DOS/V shift-status-line setting (function 1Dh)
    uint64_t changes = 0;      // counts every change, so the renderer knows when to draw
    uint64_t bells = 0;        // BEL bytes shown so far
    // The lines that scrolled off the top (see ScrolledOffCount): a ring of whole rows that
    // grows as lines come, up to scrolledOffCapacity rows.
    std::vector<tty::Cell> scrolledOff;
    int scrolledOffCapacity = tunables::kDefaultScrollbackLines;
    int scrolledOffFirst = 0;
    int scrolledOffCount = 0;
    uint64_t scrolledOffLeftOut = 0;  // dropped from the ring's front since ForgetScrolledOff
    uint64_t scrolledOffEver = 0;     // every line that scrolled off since the reset

    tty::Cell& At(int row, int col) { return rowCells[row][col]; }
};

extern TextScreen screen;

// Sets count cells from first to value, one 32-bit store each (a field-by-field fill, which
// compilers emit for the struct, is several times slower across a row).
void FillCells(tty::Cell* first, int count, tty::Cell value);

// A held character two columns wide (tty/held.h) keeps both its halves: once cells of a row
// are written, a half whose other half is gone becomes a blank, as a terminal blanks what is
// left of a wide character written over in part. MendWideEdges mends the edges of the cells
// first..last of a row (0-based), MendWideRow every cell of it (after cells were moved).
// Only an edge beside a held cell can part one, and most rows hold none: MendWideEdges looks
// at the four cells beside its edges inline and leaves the mend to MendHeldEdges.
void MendHeldEdges(int row, int first, int last);
inline void MendWideEdges(int row, int first, int last) {
    const tty::Cell* cells = screen.rowCells[row];
    const bool heldBefore = first > 0 && cells[first - 1].held != 0;
    const bool heldAfter = last + 1 < screen.cols && cells[last + 1].held != 0;
    if (heldBefore || heldAfter || cells[first].held != 0 || cells[last].held != 0)
        MendHeldEdges(row, first, last);
}
void MendWideRow(int row);

// A blank screen of this size (clamped to 1..255) with the cursor at home, nothing scrolled off
// and the default number of lines kept for the scrollback.
void ResetScreen(int rows, int cols);

// The same screen at a new size (clamped as above), as a terminal keeps its contents: the
// top left part stays, and when the cursor would fall below the rows above the bottom one,
// the top rows go instead so that its line stays. The cursor follows its line. Both display
// pages take the size, each by its own cursor.
void ResizeScreen(int rows, int cols);

// The most lines of one burst of output that reach the real window's scrollback (clamped to
// 0..tunables::kMostScrollbackLines; 0: none, and no line about those left out).
void DosSetScrollbackLines(int lines);

// The lines that scrolled off the top of the screen since ForgetScrolledOff, oldest first:
// scrolls up of page 0 across the whole width of every row, or of every row but the bottom one
// (the terminal area above the prompt line). Page 1 keeps none. At most the ScrollbackLines
// setting's number are kept (see DosSetScrollbackLines), the oldest dropped first;
// ScrolledOffLeftOut counts those dropped since ForgetScrolledOff. A resize keeps them, cut or
// blank-filled to the new width. ScrolledOffEver counts every line that scrolled off since the
// screen was reset, kept or not.
int ScrolledOffCount();
const tty::Cell* ScrolledOffLine(int index);
uint64_t ScrolledOffLeftOut();
uint64_t ScrolledOffEver();
void ForgetScrolledOff();

// The kept lines taken out whole, with the count of those left out before them: the screen
// keeps the lines that come after in a new ring, and the memory goes with them, uncopied.
struct ScrolledOffLines {
    std::vector<tty::Cell> cells;  // cols cells a line, in the ring's order
    int first = 0;
    int count = 0;
    int cols = 0;
    uint64_t leftOut = 0;

    const tty::Cell* Line(int index) const {
        const auto rows = static_cast<int>(cells.size() / static_cast<size_t>(cols));
        return &cells[static_cast<size_t>((first + index) % rows) * static_cast<size_t>(cols)];
    }
};
ScrolledOffLines TakeScrolledOffLines();

// BIOS data area: 0040:004A (columns) and 0040:0084 (rows minus one; one row fewer while the
// shift status line holds the bottom row).
uint8_t BiosDataColumns();
uint8_t BiosDataRowsMinusOne();
// The screen's rows, the shift status line's included.
uint8_t ScreenRowsWhole();

// Interrupt 10h, page 0.
void BiosTeletype(uint8_t ch);  // 0Eh
// What the teletype and the console driver share: BEL rings, BS steps left, CR goes to the
// first column, LF goes down a row and at the bottom scrolls the whole screen, filling the new
// line with fillAttr. False for any other byte, which is left alone.
bool BiosCursorControl(uint8_t ch, uint8_t fillAttr);
void BiosLineFeed(uint8_t fillAttr);
void BiosWriteCell(uint8_t ch, uint8_t attr);  // 09h, count 1
uint16_t BiosReadCell();                       // 08h: attr high, char low
// The whole cell at the cursor, with a character held in it beside the byte (which is all 08h
// and 09h carry); reading off the screen gives a blank. The write is a plain copy: what
// moves cells keeps a wide character's halves together itself (MendWideRow).
tty::Cell BiosReadWholeCell();
void BiosWriteWholeCell(tty::Cell cell);
void BiosScrollUp(uint8_t count, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right);  // 06h
void BiosScrollDown(uint8_t count, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);            // 07h
void BiosSetCursor(uint8_t row, uint8_t col);  // 02h
// 03h; the output path reads the cursor and the status line at every byte: inline.
inline void BiosGetCursor(uint8_t& row, uint8_t& col) {
    row = static_cast<uint8_t>(screen.cursorRow);
    col = static_cast<uint8_t>(screen.cursorCol);
}
// 05h: shows display page 0 or 1 (any other is refused). Each page keeps its cells and its
// cursor; page 1 is blank when first shown.
void BiosSelectPage(uint8_t page);
inline uint8_t BiosActivePage() {  // 0Fh (BH)
    return static_cast<uint8_t>(screen.page);
}
uint16_t BiosGetCursorShape();            // 03h
void BiosSetCursorShape(uint16_t shape);  // 01h
inline uint16_t BiosShiftStatusGet() {    // 1D02h
    return screen.shiftStatus;
}
void BiosShiftStatusSet(uint16_t setting);  // 1D00h

// The renderer's view of the screen.
tty::Frame CurrentFrame();

}  // namespace pc
