// The video, window and text operations on the PC model.
#include <cstring>
#include <string>

#include "pc/ansi_driver.h"
#include "term/console.h"
#include "term/terminal_state.h"
#include "tests/pc/pc_fixture.h"

namespace {

using VideoTest = PcTest;

// The fields are in the order top, left, right, bottom, with all four edges inside the window. It
// is 16 columns wide, which is where the 16 in the expected strings comes from.
constexpr ScreenWindow kWindow{3, 5, 20, 6};  // rows 3-6, columns 5-20

// Fills each row with its own row number as a digit, so row 3 reads "3333..." and a test can tell
// which row ended up where. This works for rows up to 9.
void FillWindowRows(uint8_t attr) {
    for (int r = kWindow.top; r <= kWindow.bottom; ++r)
        for (int c = kWindow.left; c <= kWindow.right; ++c)
            pc::screen.At(r - 1, c - 1) = tty::Cell{static_cast<uint8_t>('0' + r), attr};
}

// One scroll by a number of lines, with the attribute of the cell under the cursor and the
// attribute expected in the opened lines. The two differ where the cursor's cell must not be used.
struct ScrollCase {
    int lines;
    uint8_t underCursor;
    uint8_t expectedFill;
    bool blanksWindow;
};

class ScrollFillTest : public PcTest, public ::testing::WithParamInterface<ScrollCase> {};

// The cursor's cell lies outside the window and has another attribute than the window's 0x1E, so
// the result shows where the fill attribute was taken from.
TEST_P(ScrollFillTest, FillAttributeFollowsTheCount) {
    const ScrollCase& c = GetParam();
    FillWindowRows(0x1E);
    // Must be in place before the scroll, which takes its fill attribute from this cell unless the
    // count is 0.
    Put(10, 10, 'x', c.underCursor);
    VideoSetCursor(CursorPos{10, 10});
    VideoScrollUp(kWindow, c.lines);
    EXPECT_EQ(Attr(kWindow.bottom, kWindow.left), c.expectedFill);
    EXPECT_EQ(Attr(kWindow.bottom, kWindow.right), c.expectedFill);
    EXPECT_EQ(Row(kWindow.bottom, kWindow.left, kWindow.right), std::string(16, ' '));
    if (c.blanksWindow) {
        EXPECT_EQ(Row(kWindow.top, kWindow.left, kWindow.right), std::string(16, ' '));
        EXPECT_EQ(Attr(kWindow.top, kWindow.left), c.expectedFill);
    } else {
        // One line up, the top row holds what was in row 4.
        EXPECT_EQ(Row(kWindow.top, kWindow.left, kWindow.right), std::string(16, '4'));
    }
    // Outside the window nothing moved.
    EXPECT_EQ(Attr(kWindow.top, kWindow.left - 1), 0x07);
    // The scroll reads the cell under the cursor but must not change it.
    EXPECT_EQ(Row(10, 10, 10), "x");
}

// A count of 0 blanks the window in 0x07 and ignores the 0x4F under the cursor. A count of 256
// also blanks it, but in 0x4F: its low byte is 0, so it must not be cut down to a byte and taken
// for 0.
INSTANTIATE_TEST_SUITE_P(Counts, ScrollFillTest,
                         ::testing::Values(ScrollCase{0, 0x4F, 0x07, true},
                                           ScrollCase{1, 0x4F, 0x4F, false},
                                           ScrollCase{256, 0x4F, 0x4F, true}));

// Row 3 is opened in the attribute of the cursor's cell, the old row 3 moves to row 4, and the old
// row 6 is lost, which leaves '5' in the bottom row.
TEST_F(VideoTest, ScrollDownOpensTheTopLine) {
    FillWindowRows(0x1E);
    VideoSetCursor(CursorPos{kWindow.top, kWindow.left});  // cursor on a 1Eh cell
    VideoScrollDown(kWindow, 1);
    EXPECT_EQ(Row(kWindow.top, kWindow.left, kWindow.right), std::string(16, ' '));
    EXPECT_EQ(Attr(kWindow.top, kWindow.left), 0x1E);
    EXPECT_EQ(Row(kWindow.top + 1, kWindow.left, kWindow.right), std::string(16, '3'));
    EXPECT_EQ(Row(kWindow.bottom, kWindow.left, kWindow.right), std::string(16, '5'));
}

// A window as wide as the screen scrolls by reordering rows: the rows outside it must stay,
// and scrolls one after the other must keep each row's cells together.
TEST_F(VideoTest, FullWidthWindowScrollsOnlyItsRows) {
    // Marks the last column of every row with a letter, 'A' in row 1 to 'Y' in row 25, so a moved
    // row can be recognised by its far end.
    for (int r = 1; r <= 25; ++r) Put(r, 80, static_cast<char>('A' + r - 1), 0x1E);
    Put(20, 1, 'x', 0x4F);
    VideoSetCursor(CursorPos{20, 1});
    const ScreenWindow rows3to6{3, 1, 80, 6};
    VideoScrollUp(rows3to6, 1);
    // Rows 4 to 6 (D, E, F) moved up to 3 to 5, while B in row 2 and G in row 7 stayed.
    EXPECT_EQ(Row(2, 80, 80) + Row(3, 80, 80) + Row(5, 80, 80) + Row(7, 80, 80), "BDFG");
    EXPECT_EQ(Row(6), std::string(80, ' '));
    EXPECT_EQ(Attr(6, 1), 0x4F);
    VideoScrollDown(rows3to6, 2);
    EXPECT_EQ(Row(3) + Row(4), std::string(160, ' '));
    // Before this scroll rows 3 to 6 held D, E, F and a blank row. Two lines down leaves D and E
    // in rows 5 and 6 and drops F.
    EXPECT_EQ(Row(5, 80, 80) + Row(6, 80, 80) + Row(7, 80, 80), "DEG");
    EXPECT_EQ(Row(20, 1, 1), "x");
}

// Line feeds at the bottom turn the row table many times round; the renderer's frame must show
// the rows in screen order.
TEST_F(VideoTest, ManyWholeScreenScrollsKeepTheLinesInOrder) {
    for (int n = 1; n <= 60; ++n) ConPutLine(("line " + std::to_string(n)).c_str());
    EXPECT_EQ(Row(1, 1, 7), "line 37");
    EXPECT_EQ(Row(24, 1, 7), "line 60");
    EXPECT_EQ(Row(25), std::string(80, ' '));
    const tty::Frame frame = pc::CurrentFrame();
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            // An assertion that stops at the first wrong cell, as one misplaced row would
            // otherwise report up to 80 failures.
            ASSERT_EQ(frame.Row(r)[c].ch, pc::screen.At(r, c).ch) << r << "," << c;
        }
    }
}

TEST_F(VideoTest, InWindowIsInclusiveOnAllFourEdges) {
    // The four corners and an inner cell are inside; one step beyond each edge is outside.
    struct {
        CursorPos pos;
        int inside;
    } cases[] = {
        {{3, 5}, 1},  {{6, 20}, 1}, {{3, 20}, 1}, {{6, 5}, 1},  {{4, 10}, 1},
        {{2, 10}, 0}, {{7, 10}, 0}, {{4, 4}, 0},  {{4, 21}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InWindow(kWindow, c.pos), c.inside) << int(c.pos.row) << "," << int(c.pos.column);
}

TEST_F(VideoTest, CursorIsOneBasedAboveTheBios) {
    VideoSetCursor(CursorPos{5, 10});
    EXPECT_EQ(pc::screen.cursorRow, 4);
    EXPECT_EQ(pc::screen.cursorCol, 9);
    const CursorPos pos = VideoGetCursor();
    EXPECT_EQ(pos.row, 5);
    EXPECT_EQ(pos.column, 10);
}

TEST_F(VideoTest, CellsAndShapeRoundTrip) {
    VideoSetCursor(CursorPos{2, 3});
    VideoWriteCell('Q', 0x5A);
    // The attribute is the high byte and the character the low one: 0x5A and 'Q', 0x51.
    EXPECT_EQ(VideoReadCell(), 0x5A51);
    EXPECT_EQ(VideoReadAttr(), 0x5A);
    EXPECT_EQ(VideoGetCursor().column, 3);  // writing a cell does not move the cursor
    VideoSetCursorShape(kCursorHidden);
    EXPECT_EQ(VideoGetCursorShape(), kCursorHidden);
    EXPECT_FALSE(pc::CurrentFrame().cursorVisible);
}

TEST_F(VideoTest, ScreenWindowFullComesFromTheBiosData) {
    // Boots again over the fixture's 25 by 80 screen, so fixed sizes would be noticed.
    pc::BootHeadless(40, 132);
    const ScreenWindow w = ScreenWindowFull();
    EXPECT_EQ(w.top, 1);
    EXPECT_EQ(w.left, 1);
    EXPECT_EQ(w.right, 132);
    EXPECT_EQ(w.bottom, 40);
    ShiftStatusSet(1);  // the status line takes the bottom row
    EXPECT_EQ(ScreenWindowFull().bottom, 39);
}

TEST_F(VideoTest, TeletypeActsOnControlsAndScrollsTheWholeScreen) {
    VideoSetCursor(CursorPos{25, 79});
    // A marker in the bottom row; finding it in row 24 afterwards proves that the whole screen
    // scrolled by one line.
    Put(25, 1, 'z', 0x2F);
    VideoTeletype('a');
    VideoTeletype('b');  // column 80, then wraps onto a new bottom line
    EXPECT_EQ(Row(24, 79, 80), "ab");
    EXPECT_EQ(Row(24, 1, 1), "z");
    EXPECT_EQ(VideoGetCursor().row, 25);
    EXPECT_EQ(VideoGetCursor().column, 1);
    VideoTeletype('c');
    // Backspace moves back to column 1 without erasing the 'c', as the last check of the row
    // shows.
    VideoTeletype('\b');
    VideoTeletype('\r');
    EXPECT_EQ(VideoGetCursor().column, 1);
    const uint64_t bells = pc::screen.bells;
    VideoTeletype('\a');
    EXPECT_EQ(pc::screen.bells, bells + 1);
    EXPECT_EQ(Row(25, 1, 2), "c ");
}

// An attribute and the exact bytes that AnsiSetAttribute must write for it.
struct AttributeCase {
    uint8_t attribute;
    const char* bytes;
};

class AnsiSetAttributeTest : public PcTest, public ::testing::WithParamInterface<AttributeCase> {};

// Checks both sides: the bytes copied by the tap, and that the driver, which still acts on them,
// ends up with the same attribute.
TEST_P(AnsiSetAttributeTest, WritesResetColoursAndRenditions) {
    std::string out;
    pc::TapConsoleOutput(&out);
    AnsiSetAttribute(GetParam().attribute);
    pc::TapConsoleOutput(nullptr);
    EXPECT_EQ(out, GetParam().bytes);
    EXPECT_EQ(pc::AnsiDriverSnapshot().attribute, GetParam().attribute);
}

// The reset comes first because the colours alone would not turn off an earlier bold or blink. For
// 0x8C the foreground 4 is red, ANSI 31, on black, 40; bit 0x08 adds the 1 and bit 0x80 the 5.
INSTANTIATE_TEST_SUITE_P(Attributes, AnsiSetAttributeTest,
                         ::testing::Values(AttributeCase{0x07, "\x1b[0m\x1b[37;40m"},
                                           AttributeCase{0x1F, "\x1b[0m\x1b[37;44m\x1b[1m"},
                                           AttributeCase{0x8C,
                                                         "\x1b[0m\x1b[31;40m\x1b[1m\x1b[5m"}));

// Leading blanks go even when line ends or 0x1A come before them, and those bytes are dropped
// wherever they stand. The limit counts stored characters without the terminator, so the buffer
// has 81 bytes for a limit of 80.
TEST(CopyTrimmedTest, Cases) {
    struct {
        const char* source;
        uint16_t max;
        const char* stored;
    } cases[] = {
        {" \tkey = value\r\n", 80, "key = value"},
        {"abcdef", 3, "abc"},
        {"a\tb  c \t", 80, "a b  c  "},  // inner and trailing blanks kept, tabs become spaces
        {"\r\n\x1a  x\ry\x1a", 80, "xy"},
        {"", 10, ""},
        {"   ", 10, ""},
    };
    for (const auto& c : cases) {
        char dst[81];
        // Filled with a visible letter so that a missing terminator shows up in the comparison.
        std::memset(dst, 'Z', sizeof dst);
        const uint16_t n = CopyTrimmed(dst, c.source, c.max);
        EXPECT_STREQ(dst, c.stored) << c.source;
        EXPECT_EQ(n, std::strlen(c.stored));
    }
}

TEST_F(VideoTest, ConPutLineDropsLineEndsInsideTheText) {
    std::string out;
    pc::TapConsoleOutput(&out);
    ConPutLine("ab\r\ncd");
    pc::TapConsoleOutput(nullptr);
    // The line end inside the text is gone and one is added at the end, so the cursor moves down a
    // single row.
    EXPECT_EQ(out, "abcd\r\n");
    EXPECT_EQ(Row(1, 1, 4), "abcd");
    EXPECT_EQ(VideoGetCursor().row, 2);
}

TEST_F(VideoTest, ConsoleRecordAndRestore) {
    pc::BiosShiftStatusSet(1);
    // A shape of 0 is not recorded as such: the record holds kCursorRestoreDefault, and that is
    // what the restore sets.
    pc::BiosSetCursorShape(0);
    ConsoleRecord();
    EXPECT_EQ(termState.consoleState.shiftStatus, 1);
    EXPECT_EQ(termState.consoleState.cursorShape, kCursorRestoreDefault);
    EXPECT_EQ(termState.consoleState.attribute, 0x07);
    // Changes shift status, cursor shape, wrap and attribute, so that each later check can pass
    // only if ConsoleRestore put the value back.
    ShiftStatusSet(0);
    VideoSetCursorShape(kCursorHidden);
    AnsiWrapOff();
    AnsiSetAttribute(0x1F);
    ConsoleRestore();
    EXPECT_EQ(ShiftStatusGet(), 1);
    EXPECT_EQ(VideoGetCursorShape(), kCursorRestoreDefault);
    EXPECT_EQ(pc::AnsiDriverSnapshot().attribute, 0x07);
    EXPECT_TRUE(pc::AnsiDriverSnapshot().wrap);
}

TEST_F(VideoTest, AnsiDriverPresentReportsAMissingDriver) {
    EXPECT_EQ(AnsiDriverPresent(), 1);
    // The probe must leave nothing visible on the screen when the driver is there.
    EXPECT_EQ(Row(1, 1, 10), std::string(10, ' '));
    pc::SetAnsiDriverInstalled(false);
    EXPECT_EQ(AnsiDriverPresent(), 0);
    // The message starts with a blank in column 1, which makes it 27 characters long.
    EXPECT_EQ(Row(1, 1, 27), " ANSI driver is not loaded.");
}

}  // namespace

// Display page 1 starts blank; each page keeps its cells and its cursor, also across a resize,
// which each page takes by its own cursor.
TEST_F(VideoTest, DisplayPagesKeepTheirCellsAndCursorsAcrossAResize) {
    Put(1, 1, 'a', 0x1E);
    Put(20, 3, 'b', 0x07);
    pc::BiosSetCursor(19, 3);
    pc::BiosSelectPage(1);
    EXPECT_EQ(pc::BiosActivePage(), 1);
    EXPECT_EQ(Row(1, 1, 1), " ");
    EXPECT_EQ(Row(20, 3, 3), " ");
    EXPECT_EQ(pc::screen.cursorRow, 0);
    Put(2, 2, 'x', 0x4F);
    pc::BiosSetCursor(1, 2);
    pc::BiosSelectPage(7);  // no such page
    EXPECT_EQ(pc::BiosActivePage(), 1);

    // Down to 15 rows: page 0's cursor row (20) would fall off, so its top rows go; page 1's
    // stay.
    pc::ResizeScreen(15, 60);
    EXPECT_EQ(Row(2, 2, 2), "x");
    EXPECT_EQ(Attr(2, 2), 0x4F);
    EXPECT_EQ(pc::screen.cursorRow, 1);
    EXPECT_EQ(pc::screen.cursorCol, 2);
    pc::BiosSelectPage(0);
    EXPECT_EQ(pc::BiosActivePage(), 0);
    EXPECT_EQ(pc::screen.cursorRow, 13);
    EXPECT_EQ(pc::screen.cursorCol, 3);
    EXPECT_EQ(Row(14, 3, 3), "b");
    EXPECT_EQ(Row(1, 1, 1), " ");

    pc::ResizeScreen(25, 80);
    EXPECT_EQ(Row(14, 3, 3), "b");
    pc::BiosSelectPage(1);
    EXPECT_EQ(pc::screen.rows, 25);
    EXPECT_EQ(pc::screen.cols, 80);
    EXPECT_EQ(Row(2, 2, 2), "x");
    EXPECT_EQ(Row(25, 1, 80), std::string(80, ' '));
}
