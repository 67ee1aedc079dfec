// The hosted PC's screen in real windows of other sizes: what the window shows of it, the
// screen taking the window's size, and the lines that scroll off for the window's scrollback.
#include <gtest/gtest.h>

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
    std::vector<const host::Cell*> table_;
    host::Frame frame_;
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

TEST_F(WindowTest, FollowedWindowSetsTheScreenSizeOnceTheStatusLineIsOn) {
    pc::WindowResized(40, 120);
    pc::DosFollowWindowSize([] { ++hookCalls; });
    EXPECT_EQ(pc::screen.rows, 40);
    EXPECT_EQ(pc::screen.cols, 120);
    EXPECT_EQ(hookCalls, 0);
    pc::WindowResized(30, 100);  // a prompt holds the bottom row: later
    EXPECT_EQ(pc::screen.rows, 40);
    pc::BiosShiftStatusSet(1);
    pc::WindowResized(30, 100);
    EXPECT_EQ(pc::screen.rows, 30);
    EXPECT_EQ(pc::screen.cols, 100);
    EXPECT_EQ(hookCalls, 1);
    // Below the least size the screen stays there, and the window shows the notice.
    EXPECT_FALSE(Show(5, 20));
    EXPECT_EQ(pc::screen.rows, tunables::kFollowedWindowMinRows);
    EXPECT_EQ(pc::screen.cols, tunables::kFollowedWindowMinColumns);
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

TEST_F(WindowTest, AFloodKeepsItsLastScrolledLines) {
    const int lines = tunables::kScrollbackLinesPerFrame + 5;
    for (int i = 0; i < lines; ++i) {
        Put(1, 1, static_cast<char>('0' + i % 10), 0x07);
        pc::BiosScrollUp(1, 0x07, 0, 0, 23, 79);
    }
    ASSERT_EQ(pc::ScrolledOffCount(), tunables::kScrollbackLinesPerFrame);
    EXPECT_EQ(pc::ScrolledOffLine(0)[0].ch, '0' + 5 % 10);
    EXPECT_EQ(pc::ScrolledOffLine(pc::ScrolledOffCount() - 1)[0].ch, '0' + (lines - 1) % 10);
}

}  // namespace
