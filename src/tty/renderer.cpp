// The renderer keeps the frame it drew last and what it knows of the terminal (cursor, pen),
// and writes only the glyphs whose cells changed, each preceded by the cursor move and the
// colour change it needs. Column positions come from the PC screen: after a character whose
// width a terminal may see differently the cursor is placed explicitly, and a double-byte
// character of that kind is drawn over two blanks first, so that both of its cells are right
// whether the terminal draws it one or two columns wide.
//
// Lines that scrolled off the top of the frame reach the window's own scrollback: each is
// shown on the top row (where it mostly stands already) and the whole window is scrolled by a
// line feed on its bottom row, the one scroll that every terminal keeps in its history; the
// frame difference then goes on from the scrolled picture. The last frame is a ring of rows,
// so such a scroll costs the drawing of the line and the line feed, never a copy of the frame.
//
// The sequences are plain ECMA-48 (CUP, SGR, ED, DECTCEM) rather than curses output: curses
// places wide characters by the host's wcwidth(), which misplaces the ambiguous ones, and its
// start and end clear the screen or switch to the alternate screen, while the last screen
// must stay visible after the program ends.
#include "tty/renderer.h"

#include <algorithm>
#include <cstring>

#include "kanji/unicode.h"
#include "tty/glyphs.h"
#include "tty/held.h"
#include "tty/pc_colours.h"

namespace tty {
namespace {

int ForegroundCode(uint8_t attr) {
    return ((attr & 0x08) ? 90 : 30) + AnsiColourOfPc(attr);
}
int BackgroundCode(uint8_t attr) {
    return 40 + AnsiColourOfPc(attr >> 4);
}
bool Blinks(uint8_t attr) {
    return (attr & 0x80) != 0;
}

constexpr int kPenUnknown = -1;
constexpr int kPenReset = -2;
// The width of a cell not drawn yet, as of the right half of a glyph: never a glyph's start.
constexpr uint8_t kWidthUnknown = 0;

// The glyph of the character that starts at col (made in made unless it comes from the
// tables), and in marks what the cell holds with the marks joined to it. A half of a held
// wide character without the other shows as a blank, as a terminal leaves it.
const Glyph& GlyphAt(const Cell* row, int col, int cols, Glyph& made, HeldCharacter& marks) {
    const Cell& cell = row[col];
    const int cells = CharacterCells(row, col, cols);
    marks = HeldCharacter{};
    if (cell.held == kHeldRightHalf) return SingleByteGlyph(' ');
    if (cell.held) {
        marks = HeldCharacterOf(cell.held);
        if (marks.base != 0) {
            if (marks.columns == 2 && cells == 1) return SingleByteGlyph(' ');
            made = HeldCharacterGlyph(marks.base, static_cast<uint8_t>(cells));
            return made;
        }
    }
    return cells == 2 ? *DoubleByteGlyph(cell.ch, row[col + 1].ch) : SingleByteGlyph(cell.ch);
}

}  // namespace

void Renderer::Invalidate() {
    valid_ = false;
}

const std::string& Renderer::Render(const Frame& frame) {
    out_.clear();
    if (frame.rows <= 0 || frame.cols <= 0 || frame.rowCells == nullptr) return out_;
    const int windowRows = std::max(frame.windowRows, frame.rows);
    const int windowCols = std::max(frame.windowCols, frame.cols);
    const bool all = !valid_ || frame.rows != rows_ || frame.cols != cols_ ||
                     windowRows != windowRows_ || windowCols != windowCols_;
    if (all) BeginFullDraw(frame, windowRows, windowCols);
    ScrollOff(frame);
    if (!frame.cursorVisible && (all || lastCursorVisible_)) out_ += "\x1b[?25l";
    for (int row = 0; row < frame.rows; ++row) DrawRow(frame.Row(row), row, all);
    PlaceCursor(frame, all);
    return out_;
}

const std::string& Renderer::RenderNotice(std::string_view text, int windowCols) {
    out_ = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    out_.append(text.substr(0, static_cast<size_t>(std::max(windowCols, 0))));
    valid_ = false;
    return out_;
}

void Renderer::BeginFullDraw(const Frame& frame, int windowRows, int windowCols) {
    rows_ = frame.rows;
    cols_ = frame.cols;
    windowRows_ = windowRows;
    windowCols_ = windowCols;
    const auto count = static_cast<size_t>(rows_) * static_cast<size_t>(cols_);
    last_.assign(count, Cell{});
    lastCells_.assign(count, kWidthUnknown);
    topRow_ = 0;
    out_ += "\x1b[0m\x1b[H\x1b[2J";
    termRow_ = 0;
    termCol_ = 0;
    pen_ = kPenReset;
    valid_ = true;
}

void Renderer::ScrollOff(const Frame& frame) {
    for (int i = 0; i < frame.scrolledOffCount; ++i) {
        DrawRow(frame.scrolledOff[i], 0, false);
        ScrollWindowUp();
    }
}

// A line feed on the window's bottom row, with the colours reset so that the opened line, like
// the window's rows below the frame after a clear, is blank in the terminal's own background.
void Renderer::ScrollWindowUp() {
    MoveTo(windowRows_ - 1, 0);
    if (pen_ != kPenReset) {
        out_ += "\x1b[0m";
        pen_ = kPenReset;
    }
    out_ += '\n';
    // The top row's place in the ring becomes the bottom row: the one that moved up into the
    // frame's bottom (the new line, or a row of the window below the frame) is blank in the
    // terminal's own colours, which need not be the PC's, so it is drawn in full next.
    const size_t bottom = RowStart(0);
    topRow_ = (topRow_ + 1) % rows_;
    std::fill_n(last_.begin() + static_cast<std::ptrdiff_t>(bottom), cols_, Cell{});
    std::fill_n(lastCells_.begin() + static_cast<std::ptrdiff_t>(bottom), cols_, kWidthUnknown);
}

size_t Renderer::RowStart(int row) const {
    return static_cast<size_t>((topRow_ + row) % rows_) * static_cast<size_t>(cols_);
}

void Renderer::DrawRow(const Cell* cells, int row, bool all) {
    const size_t base = RowStart(row);
    Cell* last = last_.data() + base;
    uint8_t* lastWidths = lastCells_.data() + base;
    // A row's glyphs depend on its cells alone: an unchanged row that was drawn needs nothing.
    const bool drawn = lastWidths[0] != kWidthUnknown;  // a glyph starts in every first column
    if (!all && drawn && std::memcmp(cells, last, sizeof(Cell) * static_cast<size_t>(cols_)) == 0)
        return;
    Glyph made;
    HeldCharacter held;
    for (int col = 0; col < cols_;) {
        const Glyph& glyph = GlyphAt(cells, col, cols_, made, held);
        const int end = col + glyph.cells;
        bool changed = all;
        for (int c = col; c < end && !changed; ++c) {
            const uint8_t width = c == col ? glyph.cells : 0;
            changed = std::memcmp(&cells[c], &last[c], sizeof(Cell)) != 0 || lastWidths[c] != width;
        }
        if (changed) DrawGlyph(glyph, held, row, col, cells[col].attr);
        for (int c = col; c < end; ++c) {
            last[c] = cells[c];
            lastWidths[c] = c == col ? glyph.cells : 0;
        }
        col = end;
    }
}

// Marks go after their character, in the same cells; a terminal may count them otherwise, so
// the cursor is then placed explicitly after them.
void Renderer::DrawGlyph(const Glyph& glyph, const HeldCharacter& marks, int row, int col,
                         uint8_t attr) {
    MoveTo(row, col);
    SetPen(attr);
    const bool widthSure = glyph.hostWidthSure && marks.markCount == 0;
    if (!widthSure && glyph.cells == 2) {
        out_ += "  ";
        termRow_ = -1;
        MoveTo(row, col);
    }
    out_.append(glyph.utf8, glyph.length);
    for (int i = 0; i < marks.markCount; ++i) {
        uint8_t utf8[kanji::kUtf8Max];
        int length = 0;
        kanji::StoreUtf8(utf8, length, marks.marks[i]);
        out_.append(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
    }
    termCol_ = col + glyph.cells;
    // Past the last column the terminal waits to wrap; only an explicit move is safe there.
    if (!widthSure || termCol_ >= cols_) termRow_ = -1;
}

void Renderer::PlaceCursor(const Frame& frame, bool all) {
    if (frame.cursorVisible) {
        MoveTo(std::clamp(frame.cursorRow, 0, rows_ - 1),
               std::clamp(frame.cursorCol, 0, cols_ - 1));
        if (all || !lastCursorVisible_) out_ += "\x1b[?25h";
    }
    lastCursorVisible_ = frame.cursorVisible;
}

void Renderer::MoveTo(int row, int col) {
    if (row == termRow_ && col == termCol_) return;
    if (row == 0 && col == 0) {
        out_ += "\x1b[H";
    } else {
        out_ += "\x1b[";
        AppendNumber(row + 1);
        out_ += ';';
        AppendNumber(col + 1);
        out_ += 'H';
    }
    termRow_ = row;
    termCol_ = col;
}

void Renderer::SetPen(uint8_t attr) {
    if (pen_ == attr) return;
    out_ += "\x1b[";
    if (pen_ == kPenUnknown || pen_ == kPenReset) {
        out_ += "0;";
        AppendNumber(ForegroundCode(attr));
        out_ += ';';
        AppendNumber(BackgroundCode(attr));
        if (Blinks(attr)) out_ += ";5";
    } else {
        const auto old = static_cast<uint8_t>(pen_);
        const char* separator = "";
        if (ForegroundCode(old) != ForegroundCode(attr)) {
            AppendNumber(ForegroundCode(attr));
            separator = ";";
        }
        if (BackgroundCode(old) != BackgroundCode(attr)) {
            out_ += separator;
            AppendNumber(BackgroundCode(attr));
            separator = ";";
        }
        if (Blinks(old) != Blinks(attr)) {
            out_ += separator;
            out_ += Blinks(attr) ? "5" : "25";
        }
    }
    out_ += 'm';
    pen_ = attr;
}

void Renderer::AppendNumber(int value) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) out_ += digits[--n];
}

}  // namespace tty
