#include "pc/screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/dos.h"
#include "tty/held.h"
#include "tunables.h"

namespace pc {

TextScreen screen;

namespace {

bool OnScreen(int row, int col) {
    return row >= 0 && row < screen.rows && col >= 0 && col < screen.cols;
}

void Touch() {
    ++screen.changes;
}

void FillRow(int row, int left, int right, uint8_t attr) {
    FillCells(&screen.At(row, left), right - left + 1, tty::Cell{' ', attr});
    MendWideEdges(row, left, right);
}

// The edge between the cells col - 1 and col of a row: a left half without its right half
// after it, or a right half without its left half, becomes a blank.
void MendWideEdge(int row, int col) {
    tty::Cell* cells = screen.rowCells[row];
    const bool leftHalf = col > 0 && tty::IsHeldLeftHalf(cells[col - 1]);
    const bool rightHalf = col < screen.cols && cells[col].held == tty::kHeldRightHalf;
    if (leftHalf == rightHalf) return;
    tty::Cell& orphan = cells[leftHalf ? col - 1 : col];
    orphan = tty::Cell{' ', orphan.attr};
}

// The window clipped to the screen, as the BIOS does with corners past the edges. False when
// nothing of it is on the screen.
bool ClipWindow(int& top, int& left, int& bottom, int& right) {
    top = std::min(top, screen.rows - 1);
    bottom = std::min(bottom, screen.rows - 1);
    left = std::min(left, screen.cols - 1);
    right = std::min(right, screen.cols - 1);
    return top <= bottom && left <= right;
}

void CopyRowPart(int from, int to, int left, int right) {
    std::copy(&screen.At(from, left), &screen.At(from, right) + 1, &screen.At(to, left));
}

// Moves the rows of the window that stay by lines (> 0 up, < 0 down, fewer than its height).
// Whole rows only change places in the row table; a narrower window copies its part of them.
// The rows left behind hold stale cells until they are blanked.
void ShiftRows(int lines, int top, int left, int bottom, int right) {
    if (left == 0 && right == screen.cols - 1) {
        const auto first = screen.rowCells.begin() + top;
        const auto last = screen.rowCells.begin() + bottom + 1;
        std::rotate(first, lines > 0 ? first + lines : last + lines, last);
    } else if (lines > 0) {
        for (int r = top; r <= bottom - lines; ++r) CopyRowPart(r + lines, r, left, right);
    } else {
        for (int r = bottom; r >= top - lines; --r) CopyRowPart(r + lines, r, left, right);
    }
}

tty::Cell* ScrolledOffSlot(int index) {
    const int slot = (screen.scrolledOffFirst + index) % screen.scrolledOffCapacity;
    return &screen.scrolledOff[static_cast<size_t>(slot) * static_cast<size_t>(screen.cols)];
}

int ScrolledOffRows() {
    return static_cast<int>(screen.scrolledOff.size() / static_cast<size_t>(screen.cols));
}

// Adds a line of width cells to the scrolled-off ring, cut or blank-filled to the screen's
// width; a full ring drops its oldest line. The ring only wraps once full, so it grows while
// its first line is still at its start. Its whole room is reserved at once, so that growing
// never copies it, and the memory is only used as lines come.
void KeepLine(const tty::Cell* cells, int width) {
    const int capacity = screen.scrolledOffCapacity;
    if (capacity == 0) return;
    const auto cols = static_cast<size_t>(screen.cols);
    if (screen.scrolledOffCount == capacity) {
        screen.scrolledOffFirst = (screen.scrolledOffFirst + 1) % capacity;
        --screen.scrolledOffCount;
        ++screen.scrolledOffLeftOut;
    } else if (screen.scrolledOffCount == ScrolledOffRows()) {
        screen.scrolledOff.reserve(static_cast<size_t>(capacity) * cols);
        screen.scrolledOff.resize(screen.scrolledOff.size() + cols);
    }
    tty::Cell* slot = ScrolledOffSlot(screen.scrolledOffCount++);
    const int kept = std::min(width, screen.cols);
    std::copy_n(cells, kept, slot);
    std::fill(slot + kept, slot + screen.cols, tty::Cell{});
}

// Copies the top lines rows, which are about to leave the screen, to the scrolled-off ring.
void KeepScrolledOff(int lines) {
    for (int r = 0; r < lines; ++r) KeepLine(screen.rowCells[r], screen.cols);
    screen.scrolledOffEver += static_cast<uint64_t>(lines);
}

// Empties the ring (its count of lines left out stays) and gives its lines, oldest first, a
// screen width each: a change of width or capacity puts them back with PutBackScrolledOff.
std::vector<tty::Cell> TakeScrolledOff() {
    std::vector<tty::Cell> lines;
    for (int i = 0; i < screen.scrolledOffCount; ++i) {
        const tty::Cell* line = ScrolledOffSlot(i);
        lines.insert(lines.end(), line, line + screen.cols);
    }
    std::vector<tty::Cell>().swap(screen.scrolledOff);
    screen.scrolledOffFirst = 0;
    screen.scrolledOffCount = 0;
    return lines;
}

void PutBackScrolledOff(const std::vector<tty::Cell>& lines, int width) {
    for (size_t at = 0; at < lines.size(); at += static_cast<size_t>(width))
        KeepLine(&lines[at], width);
}

bool ScrollsTerminalArea(int top, int left, int bottom, int right) {
    return top == 0 && left == 0 && right == screen.cols - 1 && bottom >= screen.rows - 2;
}

// Scrolls rows [top, bottom] by count (> 0 up, < 0 down); |count| 0 or beyond the height
// blanks the window.
void ScrollWindow(int count, uint8_t attr, int top, int left, int bottom, int right) {
    if (!ClipWindow(top, left, bottom, right)) return;
    const int height = bottom - top + 1;
    const int lines = count < 0 ? -count : count;
    const int opened = lines == 0 || lines >= height ? height : lines;
    if (opened < height && count > 0 && screen.page == 0 &&
        ScrollsTerminalArea(top, left, bottom, right)) {
        KeepScrolledOff(lines);
    }
    if (opened < height) ShiftRows(count, top, left, bottom, right);
    if (left != 0 || right != screen.cols - 1) {
        for (int r = top; r <= bottom; ++r) MendWideEdges(r, left, right);
    }
    const int firstOpened = count > 0 ? bottom - opened + 1 : top;
    for (int r = firstOpened; r < firstOpened + opened; ++r) FillRow(r, left, right, attr);
    Touch();
}

uint8_t AttributeUnderCursor() {
    return OnScreen(screen.cursorRow, screen.cursorCol)
               ? screen.At(screen.cursorRow, screen.cursorCol).attr
               : 0x07;
}

}  // namespace

namespace {

// Blank cells of the screen's size for the page shown.
void AllocateRows() {
    screen.cells.assign(static_cast<size_t>(screen.rows) * screen.cols, tty::Cell{});
    screen.rowCells.resize(static_cast<size_t>(screen.rows));
    for (int r = 0; r < screen.rows; ++r) screen.rowCells[r] = &screen.cells[r * screen.cols];
}

void SetSize(int rows, int cols) {
    screen.rows = std::clamp(rows, 1, 255);
    screen.cols = std::clamp(cols, 1, 255);
}

// The vectors change hands whole, so the row tables keep pointing into their own cells.
void SwapPages() {
    std::swap(static_cast<ScreenPage&>(screen), screen.hiddenPage);
}

// The page shown, from oldRows x oldCols to the screen's size: see ResizeScreen.
void ResizePage(int oldRows, int oldCols) {
    std::vector<tty::Cell> old;  // the rows in screen order
    old.reserve(screen.cells.size());
    for (int r = 0; r < oldRows; ++r)
        old.insert(old.end(), screen.rowCells[r], screen.rowCells[r] + oldCols);
    AllocateRows();
    const int lastAreaRow = std::max(screen.rows - 2, 0);
    const int dropped = std::clamp(screen.cursorRow - lastAreaRow, 0, oldRows);
    const int kept = std::min(oldRows - dropped, screen.rows);
    const int width = std::min(oldCols, screen.cols);
    for (int r = 0; r < kept; ++r) {
        std::copy_n(&old[static_cast<size_t>(r + dropped) * static_cast<size_t>(oldCols)], width,
                    screen.rowCells[r]);
        MendWideEdges(r, 0, width - 1);
    }
    screen.cursorRow -= dropped;
    screen.cursorCol = std::min(screen.cursorCol, screen.cols - 1);
}

}  // namespace

// Out of line, so that the writes that call it seldom do not pay for its register saves.
[[gnu::noinline]] void MendHeldEdges(int row, int first, int last) {
    MendWideEdge(row, first);
    MendWideEdge(row, last + 1);
}

void MendWideRow(int row) {
    if (row < 0 || row >= screen.rows) return;
    for (int col = 0; col <= screen.cols; ++col) MendWideEdge(row, col);
}

void FillCells(tty::Cell* first, int count, tty::Cell value) {
    const auto word = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < count; ++i) std::memcpy(static_cast<void*>(first + i), &word, sizeof word);
}

void ResetScreen(int rows, int cols) {
    SetSize(rows, cols);
    AllocateRows();
    screen.page = 0;
    screen.hiddenPage = ScreenPage{};
    std::vector<tty::Cell>().swap(screen.scrolledOff);
    screen.scrolledOffCapacity = tunables::kDefaultScrollbackLines;
    screen.scrolledOffEver = 0;
    ForgetScrolledOff();
    screen.cursorRow = 0;
    screen.cursorCol = 0;
    screen.cursorShape = kBiosDefaultCursorShape;
    screen.shiftStatus = 0;
    screen.bells = 0;
    Touch();
}

void ResizeScreen(int rows, int cols) {
    const int oldRows = screen.rows;
    const int oldCols = screen.cols;
    const std::vector<tty::Cell> scrolledOff = TakeScrolledOff();
    SetSize(rows, cols);
    if (!screen.hiddenPage.cells.empty()) {
        SwapPages();
        ResizePage(oldRows, oldCols);
        SwapPages();
    }
    ResizePage(oldRows, oldCols);
    PutBackScrolledOff(scrolledOff, oldCols);
    Touch();
}

int ScrolledOffCount() {
    return screen.scrolledOffCount;
}

const tty::Cell* ScrolledOffLine(int index) {
    return ScrolledOffSlot(index);
}

uint64_t ScrolledOffLeftOut() {
    return screen.scrolledOffLeftOut;
}

uint64_t ScrolledOffEver() {
    return screen.scrolledOffEver;
}

void ForgetScrolledOff() {
    screen.scrolledOffFirst = 0;
    screen.scrolledOffCount = 0;
    screen.scrolledOffLeftOut = 0;
}

// A ring only wraps once it has all its rows, so line i is in row (first + i) modulo its rows.
ScrolledOffLines TakeScrolledOffLines() {
    ScrolledOffLines lines;
    lines.cells.swap(screen.scrolledOff);
    lines.first = screen.scrolledOffFirst;
    lines.count = screen.scrolledOffCount;
    lines.cols = screen.cols;
    lines.leftOut = screen.scrolledOffLeftOut;
    ForgetScrolledOff();
    return lines;
}

void DosSetScrollbackLines(int lines) {
    const std::vector<tty::Cell> scrolledOff = TakeScrolledOff();
    screen.scrolledOffCapacity = std::clamp(lines, 0, tunables::kMostScrollbackLines);
    if (screen.scrolledOffCapacity == 0) ForgetScrolledOff();
    PutBackScrolledOff(scrolledOff, screen.cols);
}

uint8_t BiosDataColumns() {
    return static_cast<uint8_t>(screen.cols);
}

// While the DOS/V shift status line is on, it holds the bottom row, and the BIOS reports one
// row fewer to programs.
uint8_t BiosDataRowsMinusOne() {
    const int statusRow = screen.shiftStatus != 0 && screen.rows > 1 ? 1 : 0;
    return static_cast<uint8_t>(screen.rows - 1 - statusRow);
}

uint8_t ScreenRowsWhole() {
    return static_cast<uint8_t>(screen.rows);
}

void BiosLineFeed(uint8_t fillAttr) {
    if (screen.cursorRow + 1 < screen.rows) {
        ++screen.cursorRow;
        Touch();
    } else {
        ScrollWindow(1, fillAttr, 0, 0, screen.rows - 1, screen.cols - 1);
    }
}

bool BiosCursorControl(uint8_t ch, uint8_t fillAttr) {
    switch (ch) {
        case 0x07:
            ++screen.bells;
            break;
        case 0x08:
            if (screen.cursorCol > 0) --screen.cursorCol;
            break;
        case 0x0D:
            screen.cursorCol = 0;
            break;
        case 0x0A:
            BiosLineFeed(fillAttr);
            break;
        default:
            return false;
    }
    Touch();
    return true;
}

// The teletype scrolls with the attribute of the cell under the cursor and keeps the
// attribute of the cell it writes.
void BiosTeletype(uint8_t ch) {
    if (BiosCursorControl(ch, AttributeUnderCursor())) return;
    if (OnScreen(screen.cursorRow, screen.cursorCol)) {
        tty::Cell& cell = screen.At(screen.cursorRow, screen.cursorCol);
        cell.ch = ch;
        cell.held = 0;
        MendWideEdges(screen.cursorRow, screen.cursorCol, screen.cursorCol);
    }
    if (++screen.cursorCol >= screen.cols) {
        screen.cursorCol = 0;
        BiosLineFeed(AttributeUnderCursor());
    }
    Touch();
}

void BiosWriteCell(uint8_t ch, uint8_t attr) {
    BiosWriteWholeCell(tty::Cell{ch, attr});
    if (OnScreen(screen.cursorRow, screen.cursorCol))
        MendWideEdges(screen.cursorRow, screen.cursorCol, screen.cursorCol);
}

uint16_t BiosReadCell() {
    const tty::Cell cell = BiosReadWholeCell();
    return static_cast<uint16_t>(cell.attr << 8 | cell.ch);
}

tty::Cell BiosReadWholeCell() {
    if (!OnScreen(screen.cursorRow, screen.cursorCol)) return tty::Cell{};
    return screen.At(screen.cursorRow, screen.cursorCol);
}

void BiosWriteWholeCell(tty::Cell cell) {
    if (!OnScreen(screen.cursorRow, screen.cursorCol)) return;
    screen.At(screen.cursorRow, screen.cursorCol) = cell;
    Touch();
}

void BiosScrollUp(uint8_t count, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right) {
    ScrollWindow(count, attr, top, left, bottom, right);
}

void BiosScrollDown(uint8_t count, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
    ScrollWindow(-count, attr, top, left, bottom, right);
}

void BiosSetCursor(uint8_t row, uint8_t col) {
    screen.cursorRow = row;
    screen.cursorCol = col;
    Touch();
}

void BiosSelectPage(uint8_t page) {
    if (page > 1 || page == screen.page) return;
    SwapPages();
    if (screen.cells.empty()) {
        AllocateRows();
        screen.cursorRow = 0;
        screen.cursorCol = 0;
    }
    screen.page = page;
    Touch();
}

uint16_t BiosGetCursorShape() {
    return screen.cursorShape;
}

void BiosSetCursorShape(uint16_t shape) {
    screen.cursorShape = shape;
    Touch();
}

void BiosShiftStatusSet(uint16_t setting) {
    screen.shiftStatus = setting;
}

tty::Frame CurrentFrame() {
    tty::Frame frame;
    frame.rows = screen.rows;
    frame.cols = screen.cols;
    frame.rowCells = screen.rowCells.data();
    frame.cursorRow = std::min(screen.cursorRow, screen.rows - 1);
    frame.cursorCol = std::min(screen.cursorCol, screen.cols - 1);
    frame.cursorVisible =
        (screen.cursorShape & 0x2000) == 0 && OnScreen(screen.cursorRow, screen.cursorCol);
    return frame;
}

}  // namespace pc
