// The hosted PC's screen drawn into real windows and read back from a terminal emulator: the
// window and its scrollback when the terminal area scrolls, and the window after it was too
// small for the screen and has grown back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"
#include "pc/hosting.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "tests/tty/vterm_screen.h"
#include "tty/glyphs.h"
#include "tunables.h"

namespace {

using host_test::ExpectColours;
using host_test::IsBlank;
using host_test::VtermScreen;

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kAreaRows = kRows - 1;  // above the prompt line

uint32_t FirstCodePoint(const tty::Glyph& glyph) {
    const auto lead = static_cast<uint8_t>(glyph.utf8[0]);
    const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<uint8_t>(glyph.utf8[k]) & 0x3F);
    return c;
}

// Expects a terminal row (cellAt(col) gives its cells, windowCols of them) to show the PC
// cells given in its first columns and blanks after them; cells == nullptr: blanks only.
template <typename CellAt>
void ExpectRow(const tty::Cell* cells, int row, int windowCols, CellAt cellAt) {
    int col = 0;
    while (cells != nullptr && col < kCols) {
        const tty::Glyph* pair =
            col + 1 < kCols ? tty::DoubleByteGlyph(cells[col].ch, cells[col + 1].ch) : nullptr;
        const tty::Glyph& glyph = pair ? *pair : tty::SingleByteGlyph(cells[col].ch);
        const VTermScreenCell cell = cellAt(col);
        if (cells[col].ch == ' ') {
            EXPECT_TRUE(IsBlank(cell)) << "row " << row << " col " << col;
        } else {
            EXPECT_EQ(cell.chars[0], FirstCodePoint(glyph)) << "row " << row << " col " << col;
        }
        EXPECT_EQ(cell.width, glyph.cells) << "row " << row << " col " << col;
        ExpectColours(cell, cells[col].attr, row, col);
        col += glyph.cells;
    }
    for (; col < windowCols; ++col)
        EXPECT_TRUE(IsBlank(cellAt(col))) << "row " << row << " col " << col;
}

// Expects the window to show, on each of its rows, the PC row given (blank past their end),
// and the cursor where it stands on one of them.
void ExpectWindow(const VtermScreen& term, int windowRows, int windowCols,
                  const std::vector<int>& pcRows) {
    for (int row = 0; row < windowRows; ++row) {
        const bool shown = row < static_cast<int>(pcRows.size());
        ExpectRow(shown ? pc::screen.rowCells[pcRows[row]] : nullptr, row, windowCols,
                  [&](int col) { return term.CellAt(row, col); });
    }
    const auto at = std::find(pcRows.begin(), pcRows.end(), pc::screen.cursorRow);
    ASSERT_EQ(term.CursorVisible(), at != pcRows.end());
    if (at == pcRows.end()) return;
    EXPECT_EQ(term.Cursor().row, at - pcRows.begin());
    EXPECT_EQ(term.Cursor().col, pc::screen.cursorCol);
}

std::vector<int> PcRows(int first, int last) {
    std::vector<int> rows;
    for (int r = first; r <= last; ++r) rows.push_back(r);
    return rows;
}

void Put(tty::Cell* cells, int col, uint8_t attr, std::string_view bytes) {
    for (const char byte : bytes) cells[col++] = tty::Cell{static_cast<uint8_t>(byte), attr};
}

// Line n of the host's output: its number, Japanese text and half-width katakana in colours
// that change from line to line, and a kanji in the last two columns.
std::vector<tty::Cell> OutputLine(int n) {
    std::vector<tty::Cell> line(kCols);
    Put(line.data(), 0, static_cast<uint8_t>(1 + n % 15), "L" + std::to_string(n));
    Put(line.data(), 6 + n % 2, static_cast<uint8_t>(0x1E + n % 4 * 0x10),
        "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67");  // 日本語テキスト
    Put(line.data(), 30, 0x07, "\xb1\xb2\xb3");                       // ｱｲｳ
    Put(line.data(), 78, 0x4F, "\x8a\xbf");                           // 漢
    return line;
}

void WriteLine(int row, int n) {
    const std::vector<tty::Cell> line = OutputLine(n);
    std::copy(line.begin(), line.end(), pc::screen.rowCells[row]);
}

void WritePrompt() {
    Put(pc::screen.rowCells[kRows - 1], 0, 0x70, " Line delimiter \x8a\xbf\x8e\x9a");  // 漢字
}

// The terminal area scrolls up by lines, as much at once as it can, new lines coming in at
// its bottom; next numbers them.
void ScrollTerminalArea(int lines, int& next) {
    while (lines > 0) {
        const int step = std::min(lines, kAreaRows - 1);
        pc::BiosScrollUp(static_cast<uint8_t>(step), 0x07, 0, 0, kAreaRows - 1, kCols - 1);
        for (int r = kAreaRows - step; r < kAreaRows; ++r) WriteLine(r, next++);
        lines -= step;
    }
}

// A screen of output lines 0 to 23 drawn in a window of this size.
int StartScreen(VtermScreen& term, int windowRows, int windowCols) {
    pc::BootHeadless(kRows, kCols);
    pc::WindowResized(windowRows, windowCols);
    for (int r = 0; r < kAreaRows; ++r) WriteLine(r, r);
    pc::BiosSetCursor(kAreaRows - 1, 10);
    term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kWhenDue));
    return kAreaRows;
}

TEST(WindowRender, ScrolledLinesReachTheScrollbackInOrderAndTheWindowStaysExact) {
    struct Case {
        const char* what;
        int windowRows;
        int windowCols;
        bool prompt;  // a prompt on the bottom row
        std::vector<int> shownRows;
    };
    std::vector<int> promptOver = PcRows(0, kRows - 3);
    promptOver.push_back(kRows - 1);
    const Case cases[] = {
        {"as tall as the screen", 25, 80, false, PcRows(0, 24)},
        {"as tall, with a prompt", 25, 80, true, PcRows(0, 24)},
        {"24 rows", 24, 80, false, PcRows(0, 23)},
        {"24 rows, the prompt over the last", 24, 80, true, promptOver},
        {"taller and wider", 30, 100, true, PcRows(0, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VtermScreen term(c.windowRows, c.windowCols);
        int next = StartScreen(term, c.windowRows, c.windowCols);
        if (c.prompt) WritePrompt();
        // One line, several in one scroll, and a flood of more than the window holds.
        for (const int lines : {1, 5, 40}) {
            SCOPED_TRACE(lines);
            ScrollTerminalArea(lines, next);
            term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kWhenDue));
            ExpectWindow(term, c.windowRows, c.windowCols, c.shownRows);
            const int scrolled = next - kAreaRows;
            ASSERT_EQ(static_cast<int>(term.Scrollback().size()), scrolled);
            for (int n = 0; n < scrolled; ++n) {
                const std::vector<tty::Cell> line = OutputLine(n);
                const VtermScreen::Line& got = term.Scrollback()[static_cast<size_t>(n)];
                ExpectRow(line.data(), n, c.windowCols,
                          [&](int col) { return got[static_cast<size_t>(col)]; });
            }
        }
    }
}

// The terminal area scrolls up by lines, blank lines coming in at its bottom.
void ScrollBlankLines(int lines) {
    for (; lines > 0; lines -= kAreaRows - 1)
        pc::BiosScrollUp(static_cast<uint8_t>(std::min(lines, kAreaRows - 1)), 0x07, 0, 0,
                         kAreaRows - 1, kCols - 1);
}

// The ASCII text of the cells cellAt(col) gives for cols columns.
template <typename CellAt>
std::string TextOf(int cols, CellAt cellAt) {
    std::string text;
    for (int col = 0; col < cols; ++col) {
        const uint32_t ch = cellAt(col).chars[0];
        text += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    return text;
}

// Expects the scrollback's lines from index on to be the output lines from first on, count of
// them.
void ExpectScrollbackLines(const VtermScreen& term, size_t index, int first, int count) {
    ASSERT_GE(term.Scrollback().size(), index + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::vector<tty::Cell> line = OutputLine(first + i);
        const VtermScreen::Line& got = term.Scrollback()[index + static_cast<size_t>(i)];
        ExpectRow(line.data(), first + i, kCols,
                  [&](int col) { return got[static_cast<size_t>(col)]; });
    }
}

std::string LeftOutLine(uint64_t leftOut) {
    std::string text = "[Mivo: " + std::to_string(leftOut) + " lines left out of the scrollback]";
    text.resize(kCols, ' ');
    return text;
}

// While display page 1 (the host's alternate screen) is shown, what it scrolls reaches no
// scrollback, and page 0 comes back into the window exactly.
TEST(WindowRender, ThePageOneScrollsGiveTheScrollbackNothing) {
    VtermScreen term(kRows, kCols);
    int next = StartScreen(term, kRows, kCols);
    ScrollTerminalArea(3, next);
    term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kWhenDue));
    ASSERT_EQ(term.Scrollback().size(), 3u);
    pc::BiosSelectPage(1);
    for (int r = 0; r < kAreaRows; ++r) WriteLine(r, 1000 + r);
    int pageOneNext = 2000;
    ScrollTerminalArea(40, pageOneNext);
    term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kAll));
    ExpectWindow(term, kRows, kCols, PcRows(0, kRows - 1));
    pc::BiosSelectPage(0);
    term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kAll));
    ExpectWindow(term, kRows, kCols, PcRows(0, kRows - 1));
    EXPECT_EQ(term.Scrollback().size(), 3u);
    ExpectScrollbackLines(term, 0, 0, 3);
}

// A flood far faster than a frame's worth a frame interval: the window shows the screen while
// its lines are held; once they are released, the scrollback gets a line saying how many were
// left out, then the flood's last ScrollbackLines lines in order.
TEST(WindowRender, ABurstIsHeldThenItsLastLinesFollowALineForThoseLeftOut) {
    constexpr int kKept = 50;
    constexpr int kFlood = 100000;
    for (const int windowRows : {25, 24}) {
        SCOPED_TRACE(windowRows);
        VtermScreen term(windowRows, kCols);
        const int firstKept = StartScreen(term, windowRows, kCols);
        pc::DosSetScrollbackLines(kKept);
        int next = firstKept;
        ScrollBlankLines(kFlood);                     // lines 0 to 23, then blank lines
        ScrollTerminalArea(kAreaRows + kKept, next);  // blank lines, then the kept lines
        const std::vector<int> shown = PcRows(0, windowRows - 1);
        term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kWhenDue));
        ExpectWindow(term, windowRows, kCols, shown);
        EXPECT_TRUE(term.Scrollback().empty());

        term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kAll));
        ExpectWindow(term, windowRows, kCols, shown);
        ASSERT_EQ(term.Scrollback().size(), static_cast<size_t>(1 + kKept));
        const VtermScreen::Line& marker = term.Scrollback()[0];
        EXPECT_EQ(TextOf(kCols, [&](int col) { return marker[static_cast<size_t>(col)]; }),
                  LeftOutLine(kFlood + kAreaRows));
        ExpectScrollbackLines(term, 1, firstKept, kKept);
    }
}

// More lines than a frame hands over, coming slower than a burst: they reach the scrollback
// over the next frames, oldest first, each frame taking at most its share, with the window exact
// after every frame. A burst that comes meanwhile changes none of them: they all go first, and
// the burst's own lines (its last ScrollbackLines, after the line for those it left out) after.
TEST(WindowRender, AHandOverSpreadsOverFramesAndABurstDuringItComesAfterIt) {
    constexpr int kShare = tunables::kScrollbackLinesPerHandOver;
    constexpr int kSlow = 2 * kShare + 50;  // three frames' share, no burst
    static_assert(kSlow <= tunables::kScrollbackLinesPerFrame);
    constexpr int kKept = kSlow + 100;
    constexpr int kBurst = 4 * kKept;
    for (const bool burst : {false, true}) {
        SCOPED_TRACE(burst);
        VtermScreen term(kRows, kCols);
        int next = StartScreen(term, kRows, kCols);
        const int firstOut = next - kAreaRows;  // the first output line to scroll off
        pc::DosSetScrollbackLines(kKept);
        ScrollTerminalArea(kSlow, next);
        const std::vector<int> shown = PcRows(0, kRows - 1);
        // A frame; expects it to hand over expected lines, in order after those before.
        const auto frame = [&](pc::ScrollbackRelease release, size_t expected) {
            const size_t before = term.Scrollback().size();
            term.Feed(pc::RenderWindow(release));
            ExpectWindow(term, kRows, kCols, shown);
            EXPECT_EQ(term.Scrollback().size() - before, expected);
        };
        frame(pc::ScrollbackRelease::kWhenDue, kShare);
        if (burst) {
            // Held or not by the burst, the lines of the hand-over go on, a share a frame.
            ScrollTerminalArea(kBurst, next);
            frame(pc::ScrollbackRelease::kWhenDue, kShare);
            frame(pc::ScrollbackRelease::kAll, kSlow - 2 * kShare + 1 + kKept);
        } else {
            frame(pc::ScrollbackRelease::kWhenDue, kShare);
            frame(pc::ScrollbackRelease::kWhenDue, kSlow - 2 * kShare);
            frame(pc::ScrollbackRelease::kWhenDue, 0);
        }
        ExpectScrollbackLines(term, 0, firstOut, kSlow);
        if (!burst) continue;
        const VtermScreen::Line& marker = term.Scrollback()[kSlow];
        EXPECT_EQ(TextOf(kCols, [&](int col) { return marker[static_cast<size_t>(col)]; }),
                  LeftOutLine(kBurst - kKept));
        ExpectScrollbackLines(term, kSlow + 1, next - kAreaRows - kKept, kKept);
        EXPECT_EQ(term.Scrollback().size(), static_cast<size_t>(kSlow + 1 + kKept));
    }
}

// A hand-over that began before the screen grew wider goes on at the new width: its lines are
// blank-filled, as the lines the screen keeps are.
TEST(WindowRender, AHandOverGoesOnAcrossAResize) {
    constexpr int kShare = tunables::kScrollbackLinesPerHandOver;
    constexpr int kWide = kCols + 20;
    VtermScreen term(kRows, kWide);
    int next = StartScreen(term, kRows, kWide);
    const int firstOut = next - kAreaRows;
    ScrollTerminalArea(kShare + 10, next);
    term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kWhenDue));
    ASSERT_EQ(term.Scrollback().size(), static_cast<size_t>(kShare));
    pc::ResizeScreen(kRows, kWide);
    term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kWhenDue));
    ASSERT_EQ(term.Scrollback().size(), static_cast<size_t>(kShare + 10));
    for (int i = 0; i < kShare + 10; ++i) {
        const std::vector<tty::Cell> line = OutputLine(firstOut + i);
        const VtermScreen::Line& got = term.Scrollback()[static_cast<size_t>(i)];
        ExpectRow(line.data(), firstOut + i, kWide,
                  [&](int col) { return got[static_cast<size_t>(col)]; });
    }
}

std::string TextOfRow(const VtermScreen& term, int row, int cols) {
    return TextOf(cols, [&](int col) { return term.CellAt(row, col); });
}

TEST(WindowRender, AWindowTooSmallShowsTheNoticeAndGrownBackTheScreenExactly) {
    struct Case {
        const char* what;
        int rows;
        int cols;
        void (*changeMeanwhile)(int& next);
    };
    const Case cases[] = {
        {"60 x 20, the area scrolling", 20, 60,
         [](int& next) {
             ScrollTerminalArea(5, next);
             pc::BiosSetCursor(12, 40);
         }},
        {"one column short, text over the kanji", 25, 79,
         [](int&) { Put(pc::screen.rowCells[3], 7, 0x2F, "x\x8e\x9a"); }},
        {"one row short, a prompt with the cursor", 23, 80,
         [](int&) {
             WritePrompt();
             pc::BiosSetCursor(kRows - 1, 16);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VtermScreen term(kRows, kCols);
        int next = StartScreen(term, kRows, kCols);
        ExpectWindow(term, kRows, kCols, PcRows(0, kRows - 1));

        term.Resize(c.rows, c.cols);
        pc::WindowResized(c.rows, c.cols);
        term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kWhenDue));
        std::string notice = pc::WindowNotice();
        notice.resize(static_cast<size_t>(c.cols), ' ');  // cut or filled to the row
        EXPECT_EQ(TextOfRow(term, 0, c.cols), notice);
        for (int row = 1; row < c.rows; ++row)
            EXPECT_EQ(TextOfRow(term, row, c.cols), std::string(c.cols, ' '));
        EXPECT_FALSE(term.CursorVisible());

        c.changeMeanwhile(next);
        term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kWhenDue));
        EXPECT_EQ(TextOfRow(term, 0, c.cols), notice);

        term.Resize(kRows, kCols);
        pc::WindowResized(kRows, kCols);
        term.Feed(pc::RenderWindow(pc::ScrollbackRelease::kWhenDue));
        ExpectWindow(term, kRows, kCols, PcRows(0, kRows - 1));
    }
}

}  // namespace
