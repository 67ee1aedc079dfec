// The hosted PC's screen in real windows of other sizes: what the window shows of it, the
// screen taking the window's size, and the lines that scroll off for the window's scrollback.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/hosting.h"
#include "pc/screen.h"
#include "tests/pc/pc_fixture.h"
#include "tunables.h"

namespace {

int hookCalls = 0;

class WindowTest : public PcTest {
  protected:
    void SetUp() override {
        PcTest::SetUp();
        hookCalls = 0;
    }
    bool Show(int rows, int cols) {
        pc::WindowResized(rows, cols);
        return pc::WindowFrame(table_, frame_);
    }
    // Which PC row each frame row shows.
    std::vector<int> ShownRows() const {
        std::vector<int> rows;
        for (int r = 0; r < frame_.rows; ++r)
            rows.push_back(static_cast<int>(frame_.Row(r) - &pc::screen.At(0, 0)) / 80);
        return rows;
    }
    // Scrolls the terminal area up by one line count times, each line numbered from 0 in
    // its first columns.
    static void ScrollNumberedLines(int count) {
        for (int n = 0; n < count; ++n) {
            const std::string number = std::to_string(n) + ' ';
            for (size_t i = 0; i < number.size(); ++i)
                Put(1, static_cast<int>(i) + 1, number[i], 0x07);
            pc::BiosScrollUp(1, 0x07, 0, 0, 23, 79);
        }
    }
    std::vector<const tty::Cell*> table_;
    tty::Frame frame_;
};

std::vector<int> Rows(int first, int last) {
    std::vector<int> rows;
    for (int r = first; r <= last; ++r) rows.push_back(r);
    return rows;
}

TEST_F(WindowTest, TwentyFourRowWindowShowsThePromptRowOnlyWhileInUse) {
    pc::BiosSetCursor(10, 5);
    ASSERT_TRUE(Show(24, 80));
    EXPECT_EQ(frame_.rows, 24);
    EXPECT_EQ(ShownRows(), Rows(0, 23));
    EXPECT_TRUE(frame_.cursorVisible);
    EXPECT_EQ(frame_.cursorRow, 10);

    Put(25, 1, 'K', 0x70);  // a prompt: the cursor stays in the terminal area, now covered
    pc::BiosSetCursor(23, 5);
    ASSERT_TRUE(pc::WindowFrame(table_, frame_));
    std::vector<int> withPrompt = Rows(0, 22);
    withPrompt.push_back(24);
    EXPECT_EQ(ShownRows(), withPrompt);
    EXPECT_FALSE(frame_.cursorVisible);

    Put(25, 1, ' ', 0x07);     // given back
    pc::BiosSetCursor(24, 3);  // ... but the cursor on it still uses it
    ASSERT_TRUE(pc::WindowFrame(table_, frame_));
    EXPECT_EQ(ShownRows(), withPrompt);
    EXPECT_EQ(frame_.cursorRow, 23);
    EXPECT_TRUE(frame_.cursorVisible);
}

// A mouse report counts only over a cell the window shows of the screen where it stands: not
// over the prompt line drawn over the last row, not past the screen, not in a window too small.
TEST_F(WindowTest, MouseOverTheScreensCellsOnly) {
    pc::BiosSetCursor(10, 5);
    Show(24, 100);
    EXPECT_TRUE(pc::WindowShowsScreenCell(1, 1));
    EXPECT_TRUE(pc::WindowShowsScreenCell(24, 80));
    EXPECT_FALSE(pc::WindowShowsScreenCell(24, 81));
    EXPECT_FALSE(pc::WindowShowsScreenCell(25, 1));
    EXPECT_FALSE(pc::WindowShowsScreenCell(0, 1));
    Put(25, 1, 'K', 0x70);  // a prompt over the window's last row
    EXPECT_FALSE(pc::WindowShowsScreenCell(24, 1));
    EXPECT_TRUE(pc::WindowShowsScreenCell(23, 1));
    Show(40, 80);  // the whole screen, its prompt line too, where it stands
    EXPECT_TRUE(pc::WindowShowsScreenCell(25, 1));
    EXPECT_FALSE(pc::WindowShowsScreenCell(26, 1));
    Show(10, 80);
    EXPECT_FALSE(pc::WindowShowsScreenCell(1, 1));
}

TEST_F(WindowTest, SizesOfWindow) {
    ASSERT_TRUE(Show(25, 80));
    EXPECT_EQ(ShownRows(), Rows(0, 24));
    ASSERT_TRUE(Show(30, 100));  // larger: the screen in its top left corner
    EXPECT_EQ(ShownRows(), Rows(0, 24));
    EXPECT_EQ(frame_.windowRows, 30);
    EXPECT_EQ(frame_.windowCols, 100);
    EXPECT_FALSE(Show(23, 80));
    EXPECT_FALSE(Show(25, 79));
    EXPECT_FALSE(Show(20, 60));
    EXPECT_EQ(pc::screen.rows, 25);  // kept whole
}

// The notice takes the longest wording that fits the window's width.
TEST_F(WindowTest, NoticeFitsTheWindow) {
    const struct {
        int rows, cols;
        const char* notice;
    } cases[] = {
        {20, 100,
         "Mivo needs a window of 80 x 24 or more (this one is 100 x 20): please enlarge it."},
        {20, 60, "Please enlarge the window to 80 x 24 (now 60 x 20)."},
        {10, 34, "Enlarge to 80 x 24 (now 34 x 10)"},
        {5, 20, "Mivo: 80 x 24"},
        {5, 8, "Mivo: 80 x 24"},  // cut by the window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cols);
        EXPECT_FALSE(Show(c.rows, c.cols));
        EXPECT_EQ(pc::WindowNotice(), c.notice);
    }
}

// A screen that follows the window has every window row for its terminal area, and the
// prompt line one row more.
TEST_F(WindowTest, FollowedWindowSetsTheScreenSizeOnceTheStatusLineIsOn) {
    pc::WindowResized(40, 120);
    pc::DosFollowWindowSize([] { ++hookCalls; });
    EXPECT_EQ(pc::screen.rows, 41);
    EXPECT_EQ(pc::screen.cols, 120);
    EXPECT_EQ(hookCalls, 0);
    pc::WindowResized(30, 100);  // a prompt holds the bottom row: later
    EXPECT_EQ(pc::screen.rows, 41);
    pc::BiosShiftStatusSet(1);
    pc::WindowResized(30, 100);
    EXPECT_EQ(pc::screen.rows, 31);
    EXPECT_EQ(pc::screen.cols, 100);
    EXPECT_EQ(pc::BiosDataRowsMinusOne(), 29);  // the status line on: the terminal area's rows
    EXPECT_EQ(hookCalls, 1);
    // Down to the least size the window shows the terminal area; below it the screen stays
    // there, and the window shows the notice.
    EXPECT_TRUE(Show(tunables::kFollowedWindowMinRows, tunables::kFollowedWindowMinColumns));
    EXPECT_FALSE(Show(tunables::kFollowedWindowMinRows - 1, 80));
    EXPECT_FALSE(Show(5, 20));
    EXPECT_EQ(pc::screen.rows, tunables::kFollowedWindowMinRows + 1);
    EXPECT_EQ(pc::screen.cols, tunables::kFollowedWindowMinColumns);
}

// In a followed 24-row window: the terminal area's 24 rows, the prompt line over the last one
// only while something is on it or a prompt has the cursor there. The console's line feeds
// (the shift status line on) take the cursor to the blank bottom row without covering row 24.
TEST_F(WindowTest, FollowedWindowShowsThePromptLineOverTheLastRowWhileInUse) {
    pc::WindowResized(24, 80);
    pc::DosFollowWindowSize([] {});
    pc::BiosShiftStatusSet(1);
    ASSERT_EQ(pc::screen.rows, 25);
    Put(24, 1, 'H', 0x1F);
    ASSERT_TRUE(pc::WindowFrame(table_, frame_));
    EXPECT_EQ(ShownRows(), Rows(0, 23));
    std::vector<int> withPrompt = Rows(0, 22);
    withPrompt.push_back(24);

    pc::BiosSetCursor(24, 0);
    ASSERT_TRUE(pc::WindowFrame(table_, frame_));
    EXPECT_EQ(ShownRows(), Rows(0, 23));
    EXPECT_FALSE(frame_.cursorVisible);
    pc::BiosShiftStatusSet(0);  // a prompt's cursor
    ASSERT_TRUE(pc::WindowFrame(table_, frame_));
    EXPECT_EQ(ShownRows(), withPrompt);
    EXPECT_EQ(frame_.cursorRow, 23);

    pc::BiosShiftStatusSet(1);
    Put(25, 1, 'P', 0x70);  // a status line, the cursor back in the terminal area
    pc::BiosSetCursor(10, 0);
    ASSERT_TRUE(pc::WindowFrame(table_, frame_));
    EXPECT_EQ(ShownRows(), withPrompt);
    Put(25, 1, ' ', 0x07);
    ASSERT_TRUE(pc::WindowFrame(table_, frame_));
    EXPECT_EQ(ShownRows(), Rows(0, 23));
    EXPECT_EQ(Row(24, 1, 1), "H");

    // A status line at a resize to a taller window stays out of the terminal area.
    Put(25, 1, 'P', 0x70);
    pc::WindowResized(30, 80);
    ASSERT_EQ(pc::screen.rows, 31);
    EXPECT_EQ(Row(24, 1, 1), "H");
    EXPECT_EQ(Row(25, 1, 80), std::string(80, ' '));
    EXPECT_EQ(Attr(25, 1), 0x07);
}

// The cursor's line stays when the screen shrinks below it; the top goes instead.
TEST_F(WindowTest, ResizeKeepsTheCursorLine) {
    Put(21, 1, 'X', 0x1F);
    Put(1, 1, 'T', 0x07);
    pc::BiosSetCursor(20, 70);
    pc::ResizeScreen(10, 40);
    EXPECT_EQ(pc::screen.cursorRow, 8);
    EXPECT_EQ(pc::screen.cursorCol, 39);
    EXPECT_EQ(Row(9, 1, 1), "X");
    EXPECT_EQ(Attr(9, 1), 0x1F);
    pc::ResizeScreen(25, 80);
    EXPECT_EQ(Row(9, 1, 1), "X");  // growing keeps the top
    EXPECT_EQ(Row(25, 1, 80), std::string(80, ' '));
}

TEST_F(WindowTest, LinesScrolledOffTheTerminalAreaAreKeptInOrder) {
    for (int r = 1; r <= 25; ++r) Put(r, 1, static_cast<char>('A' + r - 1), 0x07);
    pc::BiosScrollUp(2, 0x07, 0, 0, 23, 79);  // the terminal area
    pc::BiosScrollUp(1, 0x07, 0, 0, 24, 79);  // the whole screen
    pc::BiosScrollUp(1, 0x07, 0, 0, 20, 79);  // a region: its lines are not gone for good
    pc::BiosScrollUp(1, 0x07, 0, 1, 24, 79);  // nor those of a part of the width
    pc::BiosScrollUp(0, 0x07, 0, 0, 24, 79);  // a clear scrolls nothing off
    ASSERT_EQ(pc::ScrolledOffCount(), 3);
    EXPECT_EQ(pc::ScrolledOffLine(0)[0].ch, 'A');
    EXPECT_EQ(pc::ScrolledOffLine(1)[0].ch, 'B');
    EXPECT_EQ(pc::ScrolledOffLine(2)[0].ch, 'C');
    pc::ForgetScrolledOff();
    EXPECT_EQ(pc::ScrolledOffCount(), 0);
}

// The number at the start of a line that scrolled off.
int NumberOfScrolledLine(int index) {
    const tty::Cell* line = pc::ScrolledOffLine(index);
    std::string digits;
    for (int c = 0; c < 80 && line[c].ch != ' '; ++c) digits += static_cast<char>(line[c].ch);
    return std::stoi(digits);
}

TEST_F(WindowTest, AFloodKeepsItsLastLinesUpToTheSettingAndCountsTheRest) {
    const struct {
        int setting;
        int lines;
        int kept;
        uint64_t leftOut;
    } cases[] = {
        {50, 50, 50, 0},   {50, 51, 50, 1},
        {50, 130, 50, 80}, {tunables::kDefaultScrollbackLines, 10005, 10000, 5},
        {0, 30, 0, 0},  // none kept, and none counted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        pc::BootHeadless(25, 80);
        pc::DosSetScrollbackLines(c.setting);
        ScrollNumberedLines(c.lines);
        ASSERT_EQ(pc::ScrolledOffCount(), c.kept);
        EXPECT_EQ(pc::ScrolledOffLeftOut(), c.leftOut);
        EXPECT_EQ(pc::ScrolledOffEver(), static_cast<uint64_t>(c.lines));
        for (int i = 0; i < c.kept; ++i)
            ASSERT_EQ(NumberOfScrolledLine(i), c.lines - c.kept + i) << "line " << i;
        pc::ForgetScrolledOff();
        EXPECT_EQ(pc::ScrolledOffCount(), 0);
        EXPECT_EQ(pc::ScrolledOffLeftOut(), 0u);
    }
    pc::DosSetScrollbackLines(tunables::kMostScrollbackLines + 1);
    EXPECT_EQ(pc::screen.scrolledOffCapacity, tunables::kMostScrollbackLines);
}

// Lines waiting for the scrollback stay through a resize (cut to a narrower screen, blank
// beyond it after) and through a change of the setting, which keeps the last ones.
TEST_F(WindowTest, ResizeAndSettingKeepTheLinesThatWait) {
    pc::DosSetScrollbackLines(2);
    for (const char ch : {'A', 'B', 'C'}) {
        Put(1, 1, ch, 0x1F);
        Put(1, 80, 'Z', 0x1F);
        pc::BiosScrollUp(1, 0x07, 0, 0, 23, 79);
    }
    pc::ResizeScreen(25, 40);
    pc::ResizeScreen(25, 80);
    ASSERT_EQ(pc::ScrolledOffCount(), 2);
    EXPECT_EQ(pc::ScrolledOffLeftOut(), 1u);
    for (int i = 0; i < 2; ++i) {
        const tty::Cell* line = pc::ScrolledOffLine(i);
        EXPECT_EQ(line[0].ch, 'B' + i);
        EXPECT_EQ(line[0].attr, 0x1F);
        EXPECT_EQ(line[79].ch, ' ');
    }
    pc::DosSetScrollbackLines(1);
    ASSERT_EQ(pc::ScrolledOffCount(), 1);
    EXPECT_EQ(pc::ScrolledOffLine(0)[0].ch, 'C');
    EXPECT_EQ(pc::ScrolledOffLeftOut(), 2u);
}

}  // namespace
