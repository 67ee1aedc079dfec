// Control sequences on an 80 x 25 PC screen (terminal area rows 1 to 24, prompt line 25).
#include "term/actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/screen.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "tests/term/term_fixture.h"

namespace {

using term_test::Csi;
using term_test::Cursor;
using term_test::Feed;
using term_test::PutCursor;
using term_test::RowText;

// Feeds control sequences to the terminal and checks what they leave behind: cursor, cell text and
// attributes, fields of termState, bytes written to the console and answers sent. A case starts
// the terminal anew, feeds or places its setup, then feeds the sequence under test and compares.
// That order matters because termState and pc::screen are shared by the tests, and because a
// ConsoleTap or a ClearSent placed after the setup keeps the setup's output out of the comparison.
// The larger groups are tables walked by one body, so a new case is usually one more row.
struct MoveCase {
    const char* name;
    std::string setup;  // fed first, with the cursor at row 10, column 10
    std::string input;  // then fed with the cursor where setup left it
    int row;            // expected cursor
    int column;
};

// googletest finds this overload through the argument's namespace and uses it when it prints a
// parameter. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class CursorMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(CursorMoves, EndsAt) {
    const MoveCase& c = GetParam();
    term_test::StartTerminal();
    // Starting at 10, 10 keeps the outcomes apart: a sequence that does nothing ends at 10, 10 and
    // one that homes ends at 1, 1. A move by one is visible too, as in CuuZeroMovesOne, which ends
    // at 9, 10.
    PutCursor(10, 10);
    Feed(c.setup);
    Feed(c.input);
    EXPECT_EQ(Cursor().row, c.row);
    EXPECT_EQ(Cursor().column, c.column);
}

// Cases that depend on a position inside or outside the region place the cursor after this
// sequence, not before it.
const std::string kRegion5To20 = Csi("5;20r");
const std::string kOrigin = Csi("?6h");

INSTANTIATE_TEST_SUITE_P(
    Table, CursorMoves,
    testing::Values(
        MoveCase{"CupWithoutSemicolonGoesHome", "", Csi("5H"), 1, 1},
        MoveCase{"CupRowZeroGoesHome", "", Csi("0;5H"), 1, 1},
        MoveCase{"CupMissingColumnIsOne", "", Csi("5;H"), 5, 1},
        MoveCase{"CupClampsToTerminalArea", "", Csi("99;200H"), 24, 80},
        MoveCase{"CupColumnZeroIsOne", "", Csi("7;0H"), 7, 1},
        // Large parameters are clamped, never narrowed to 8 bits (300 would be row 44, 256
        // row 0).
        MoveCase{"CupRow300StopsAtLastRow", "", Csi("300;12H"), 24, 12},
        MoveCase{"CupRow256StopsAtLastRow", "", Csi("256;256H"), 24, 80},
        MoveCase{"CupHugeNumbersStayOnScreen", "", Csi("99999;99999H"), 24, 80},
        // Numbers saturate, never wrap as 16-bit ones would (65536 to 0, 65541 to 5).
        MoveCase{"CupRow65536StopsAtLastRow", "", Csi("65536;5H"), 24, 5},
        MoveCase{"Cup65541IsNotFive", "", Csi("65541;65541H"), 24, 80},
        MoveCase{"Cuf65537IsNotOne", "", Csi("65537C"), 10, 80},
        MoveCase{"OriginModeDoesNotMove", kRegion5To20 + Csi("10;10H"), kOrigin, 10, 10},
        MoveCase{"OriginHomeIsRegionTop", kRegion5To20 + kOrigin, Csi("1;1H"), 5, 1},
        MoveCase{"OriginRowsStopAtRegionBottom", kRegion5To20 + kOrigin, Csi("30;1H"), 20, 1},
        MoveCase{"OriginCupNoSemicolonHomesToRegion", kRegion5To20 + kOrigin, Csi("H"), 5, 1},
        MoveCase{"OriginOffAgain", kRegion5To20 + kOrigin + Csi("?6l"), Csi("1;1H"), 1, 1},
        MoveCase{"EraseDisplayTwoHomes", "", Csi("2J"), 1, 1},
        MoveCase{"EraseDisplayTwoHomesToRegionInOriginMode", kRegion5To20 + kOrigin, Csi("2J"), 5,
                 1},
        MoveCase{"EraseDisplayZeroStays", "", Csi("J"), 10, 10},
        MoveCase{"EraseDisplayOneStays", "", Csi("1J"), 10, 10},
        MoveCase{"CuuFromAboveRegionGoesToItsTop", kRegion5To20 + Csi("2;7H"), Csi("A"), 5, 7},
        MoveCase{"CudFromBelowRegionGoesToItsBottom", kRegion5To20 + Csi("22;7H"), Csi("B"), 20, 7},
        MoveCase{"CuuStopsAtRegionTop", kRegion5To20 + Csi("8;7H"), Csi("9A"), 5, 7},
        MoveCase{"CuuZeroMovesOne", "", Csi("0A"), 9, 10},
        MoveCase{"CudCount", "", Csi("3B"), 13, 10},
        MoveCase{"CufStopsAtLastColumn", "", Csi("100C"), 10, 80},
        MoveCase{"CubStopsAtFirstColumn", "", Csi("100D"), 10, 1},
        MoveCase{"CufHugeCountStaysOnScreen", "", Csi("40000C"), 10, 80},
        MoveCase{"HvpIsTheDriversAndNotClamped", kRegion5To20 + kOrigin, Csi("2;3f"), 2, 3},
        MoveCase{"RegionResetHomes", kRegion5To20 + Csi("10;10H"), Csi("r"), 1, 1},
        MoveCase{"RegionWithoutSemicolonHomes", "", Csi("3r"), 1, 1},
        MoveCase{"RegionTopBeyondLastRowStays", "", Csi("30;40r"), 10, 10},
        MoveCase{"RegionBottomAboveTopStays", "", Csi("10;5r"), 10, 10},
        MoveCase{"IndexOnLastRowWithFullRegionStays", Csi("24;3H"),
                 "\x1b"
                 "D",
                 24, 3},
        MoveCase{"IndexMovesDown", "",
                 "\x1b"
                 "D",
                 11, 10},
        MoveCase{"NextLineMovesToColumnOne", "",
                 "\x1b"
                 "E",
                 11, 1},
        MoveCase{"ReverseIndexMovesUp", "",
                 "\x1b"
                 "M",
                 9, 10},
        MoveCase{"ReverseIndexStopsAtRowOne", Csi("1;4H"),
                 "\x1b"
                 "M",
                 1, 4},
        MoveCase{"RestoreWithoutSaveHomes", kRegion5To20 + kOrigin,
                 "\x1b"
                 "8",
                 1, 1},
        MoveCase{"RestoreReturnsToSave",
                 Csi("3;4H") +
                     "\x1b"
                     "7" +
                     Csi("20;20H"),
                 "\x1b"
                 "8",
                 3, 4},
        MoveCase{"CsiSaveAndRestore", Csi("6;9H") + Csi("s") + Csi("1;1H"), Csi("u"), 6, 9},
        MoveCase{"InsertLineGoesToColumnOne", "", Csi("L"), 10, 1},
        MoveCase{"ChaColumnOnTheRow", "", Csi("5G"), 10, 5},
        MoveCase{"ChaZeroIsOne", "", Csi("0G"), 10, 1},
        MoveCase{"ChaStopsAtLastColumn", "", Csi("200G"), 10, 80},
        MoveCase{"HpaAsCha", "", Csi("7`"), 10, 7},
        MoveCase{"VpaRowInTheColumn", "", Csi("5d"), 5, 10},
        MoveCase{"VpaStopsAtLastRow", "", Csi("99d"), 24, 10},
        MoveCase{"VpaCountsFromTheRegionInOriginMode", kRegion5To20 + kOrigin, Csi("3d"), 7, 1},
        MoveCase{"CbtToThePreviousStop", "", Csi("Z"), 10, 9},
        MoveCase{"CbtCountsStops", Csi("10;30H"), Csi("3Z"), 10, 9},
        MoveCase{"CbtStopsAtColumnOne", "", Csi("5Z"), 10, 1},
        MoveCase{"SuAndSdLeaveTheCursor", "", Csi("3S") + Csi("2T"), 10, 10},
        MoveCase{"DecscusrLeavesTheCursor", "", Csi("4 q"), 10, 10}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// A missing or zero top, or a missing semicolon, selects the whole area 1 to 24; a missing bottom
// selects the last row. A pair that cannot form a region leaves the old one in force.
TEST(ScrollRegion, FormsOfDecstbm) {
    struct Case {
        std::string input;
        int top, bottom;
    } cases[] = {
        {Csi("2;50r"), 2, 24},   // bottom clamped to LastRow
        {Csi("r"), 1, 24},       // the screen as the BIOS reports it, less the status row
        {Csi("3r"), 1, 24},      // no ';'
        {Csi("0;10r"), 1, 24},   // top 0
        {Csi("30;40r"), 5, 20},  // top beyond LastRow: unchanged
        {Csi("5;r"), 5, 24},     // missing bottom: LastRow
        {Csi("12;3r"), 5, 20},   // bottom above top: unchanged
        {Csi("7;7r"), 7, 7},     // one row
    };
    for (const Case& c : cases) {
        // Dropping the first byte, the escape, keeps the trace printable.
        SCOPED_TRACE(c.input.substr(1));
        term_test::StartTerminal();
        // A region unlike the full area lets the table tell "unchanged" (5 to 20) from "reset" (1
        // to 24).
        Feed(Csi("5;20r"));
        Feed(c.input);
        EXPECT_EQ(termState.ScrollRegion.top, c.top);
        EXPECT_EQ(termState.ScrollRegion.bottom, c.bottom);
        // The sequence sets rows only, so the columns stay at full width in every case.
        EXPECT_EQ(termState.ScrollRegion.left, 1);
        EXPECT_EQ(termState.ScrollRegion.right, 80);
    }
}

TEST(StatusReport, AnswersThroughSendText) {
    struct Case {
        std::string setup;
        std::string request;
        std::string answer;
    } cases[] = {
        {Csi("3;7H"), Csi("6n"), "\x1b[3;7R"},
        {Csi("5;20r") + Csi("?6h") + Csi("1;1H"), Csi("6n"), "\x1b[5;1R"},
        {Csi("5;20r") + Csi("?6h") + Csi("30;1H"), Csi("6n"), "\x1b[20;1R"},
        {"", Csi("5n"), "\x1b[0n"},
        {"", Csi("7n"), ""},
        // Device attributes: a VT100 with advanced video, and a VT100 of firmware 10.
        {"", Csi("c"), "\x1b[?1;2c"},
        {"", Csi("0c"), "\x1b[?1;2c"},
        {"", Csi(">c"), "\x1b[>0;10;0c"},
        {"", Csi("1c"), ""},
        {"", Csi("=c"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup.size() > 1 ? c.setup.substr(1) : c.request.substr(1));
        term_test::StartTerminal();
        Feed(c.setup);
        term_test::ClearSent();
        Feed(c.request);
        EXPECT_EQ(term_test::SentWrites(), c.answer);
    }
}

// These sequences are left to the console driver, so not only the effect but the exact bytes must
// match, parameters and private marker included. The tap is made after the start so that it holds
// the sequence alone.
TEST(PassThrough, DriverSequencesReachTheConsoleByteForByte) {
    for (const std::string& seq : {Csi("1;31m"), Csi("K"), Csi("10;20f"), Csi(">4;2m"), Csi("J"),
                                   Csi("1J"), Csi("2K"), Csi("m")}) {
        SCOPED_TRACE(seq.substr(1));
        term_test::StartTerminal();
        term_test::ConsoleTap tap;
        Feed(seq);
        EXPECT_EQ(tap.bytes(), seq);
    }
}

TEST(PassThrough, SgrColoursTheTextThatFollows) {
    term_test::StartTerminal();
    Feed(Csi("1;31;44m") + "R" + Csi("0m") + "n");
    // The PC attribute orders colour bits differently from SGR: 31 is red, 4 in the attribute, and
    // 44 is blue, 1 in the high nibble. Bold adds 8 to the foreground, giving 10h + 4 + 8 = 1Ch.
    // After 0m the text is back at 07h.
    EXPECT_EQ(term_test::CellAttr(1, 1), 0x1C);  // bright red on blue
    EXPECT_EQ(term_test::CellAttr(1, 2), 0x07);
}

TEST(Swallowed, SequencesWithoutEffectWriteAndSendNothing) {
    for (const std::string& seq :
         {Csi("20h"), Csi("?5h"), Csi("?1049h"), Csi("?12m"), Csi("1\"p"), Csi("?1$p"), Csi(">1u"),
          Csi("<u"), Csi("=7h"), Csi("3 Q"), Csi("1;2;3;4;5T"), std::string("\x1b#8"),
          std::string("\x1b)0"), std::string("\x1b*B"), std::string("\x1b+B"),
          std::string("\x1b=")}) {
        SCOPED_TRACE(seq.substr(1));
        term_test::StartTerminal();
        PutCursor(4, 4);
        term_test::ClearSent();
        term_test::ConsoleTap tap;
        Feed(seq);
        EXPECT_EQ(tap.bytes(), "");
        EXPECT_EQ(term_test::Sent(), "");
        EXPECT_EQ(Cursor().row, 4);
        EXPECT_EQ(Cursor().column, 4);
        EXPECT_EQ(termState.OriginMode, 0);
    }
}

// Markers and intermediate bytes are part of the sequence (ECMA-48): nothing of it is shown.
TEST(Swallowed, MarkersAndIntermediatesTakenWhole) {
    for (const std::string& seq : {Csi("=7h"), Csi("2 q"), Csi("?12$p"), Csi("38:5:1m")}) {
        SCOPED_TRACE(seq.substr(1));
        term_test::StartTerminal();
        Feed(seq + "x");
        EXPECT_EQ(RowText(1), "x");
    }
}

// Every number of the list counts, as xterm takes them (its entry's cursor-visible form is
// CSI ? 12 ; 25 h); parts that are not numbers are passed over.
TEST(PrivateModes, EveryNumberCounts) {
    term_test::StartTerminal();
    termState.AutoWrap = 0;
    Feed(Csi("?1;7h"));
    EXPECT_EQ(termState.AppCursorKeys, 1);
    EXPECT_EQ(termState.AutoWrap, 1);
    Feed(Csi("?7;;1l"));
    EXPECT_EQ(termState.AppCursorKeys, 0);
    EXPECT_EQ(termState.AutoWrap, 0);
    Feed(Csi("?7:2;1h"));
    EXPECT_EQ(termState.AppCursorKeys, 1);
    EXPECT_EQ(termState.AutoWrap, 0);
    Feed(Csi("?25l"));
    EXPECT_EQ(pc::screen.cursorShape, kCursorHidden);
    Feed(Csi("?12;25h"));
    EXPECT_EQ(pc::screen.cursorShape, kCursorShown);
}

// The modes the keyboard translation reads: bracketed paste, the keypad's application mode,
// and a full reset (ESC c), which ends them and the cursor keys' mode.
TEST(PrivateModes, KeyboardModes) {
    term_test::StartTerminal();
    Feed(Csi("?2004h") + "\x1b=");
    EXPECT_EQ(termState.BracketedPaste, 1);
    EXPECT_EQ(termState.AppKeypad, 1);
    Feed(Csi("?2004l") + "\x1b>");
    EXPECT_EQ(termState.BracketedPaste, 0);
    EXPECT_EQ(termState.AppKeypad, 0);
    Feed("text" + Csi("?2004h") + Csi("?1h") +
         "\x1b=\x1b"
         "c");
    EXPECT_EQ(termState.BracketedPaste, 0);
    EXPECT_EQ(termState.AppKeypad, 0);
    EXPECT_EQ(termState.AppCursorKeys, 0);
}

// The alternate screen, as xterm has its three forms: each keeps the normal screen whole while
// it is shown; 1049 clears it on the way in and puts the cursor back on the way out, 1047
// clears it on the way out, 47 only switches. The cursor keeps its place across the switch
// otherwise, and each screen has its own saved cursor.
struct AlternateCase {
    const char* mode;
    bool textStaysForTheNextEntry;  // neither entry nor leave clears it
    bool cursorRestoredOnLeave;
};

void PrintTo(const AlternateCase& c, std::ostream* os) {
    *os << c.mode;
}

class AlternateScreen : public testing::TestWithParam<AlternateCase> {};

// Coloured text on every row of the terminal area, and the cursor at row 10, column 20.
void FillNormalScreen() {
    for (int r = 1; r <= 24; ++r)
        Feed(Csi(std::to_string(r) + ";1H") + Csi(std::to_string(31 + r % 7) + "m") + "normal " +
             std::to_string(r) + " " + std::string(static_cast<size_t>(r), '*'));
    Feed(Csi("0m") + Csi("10;20H"));
}

// Every cell shown, row by row.
std::vector<tty::Cell> ShownCells() {
    std::vector<tty::Cell> cells;
    for (int r = 0; r < pc::screen.rows; ++r)
        cells.insert(cells.end(), pc::screen.rowCells[r], pc::screen.rowCells[r] + pc::screen.cols);
    return cells;
}

TEST_P(AlternateScreen, KeepsTheNormalScreenWhole) {
    const AlternateCase& c = GetParam();
    const std::string enter = Csi(std::string("?") + c.mode + "h");
    const std::string leave = Csi(std::string("?") + c.mode + "l");
    const std::string save =
        "\x1b"
        "7";
    const std::string restore =
        "\x1b"
        "8";
    term_test::StartTerminal();
    FillNormalScreen();
    const std::vector<tty::Cell> normal = ShownCells();
    Feed(save);  // the normal screen's own, at row 10, column 20
    Feed(enter);
    EXPECT_EQ(Cursor().row, 10);
    EXPECT_EQ(Cursor().column, 20);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowText(r), "") << "row " << r;
    // Write, scroll it by two lines, save a cursor of its own, and leave from elsewhere.
    Feed(Csi("5;1H") + Csi("44m") + "alternate" + Csi("0m") + Csi("24;1H") + "\n\n" + Csi("3;3H") +
         save + Csi("20;5H") + leave);
    EXPECT_EQ(ShownCells(), normal);
    EXPECT_EQ(Cursor().row, c.cursorRestoredOnLeave ? 10 : 20);
    EXPECT_EQ(Cursor().column, c.cursorRestoredOnLeave ? 20 : 5);
    Feed(Csi("1;1H") + restore);
    EXPECT_EQ(Cursor().row, 10);
    EXPECT_EQ(Cursor().column, 20);

    Feed(enter);
    EXPECT_EQ(RowText(3), c.textStaysForTheNextEntry ? "alternate" : "");
    Feed(restore);
    EXPECT_EQ(Cursor().row, 3);
    EXPECT_EQ(Cursor().column, 3);
    Feed(leave);
    EXPECT_EQ(ShownCells(), normal);
}

INSTANTIATE_TEST_SUITE_P(Modes, AlternateScreen,
                         testing::Values(AlternateCase{"1049", false, true},
                                         AlternateCase{"1047", false, false},
                                         AlternateCase{"47", true, false}),
                         [](const testing::TestParamInfo<AlternateCase>& info) {
                             return std::string("Mode") + info.param.mode;
                         });

// What the alternate screen scrolls off its top is kept for no scrollback; the normal screen's
// lines are, before and after it.
TEST(AlternateScreenScrolls, NothingForTheScrollback) {
    term_test::StartTerminal();
    Feed(Csi("24;1H") + "one\n");
    ASSERT_EQ(pc::ScrolledOffCount(), 1);
    Feed(Csi("?1049h") + Csi("24;1H") + std::string(30, '\n') +
         "\x1b"
         "D" +
         Csi("24;1H"));
    Feed(Csi("2;10r") + Csi("10;1H") + "\n" + Csi("r") + Csi("1;1H") + Csi("3M"));
    EXPECT_EQ(pc::ScrolledOffCount(), 1);
    Feed(Csi("?1049l") + Csi("24;1H") + "two\n");
    EXPECT_EQ(pc::ScrolledOffCount(), 2);
}

// The session's end (LeaveAlternateScreen) brings the normal screen back as it was, with the
// cursor where it was on it; a full reset (ESC c) shows it too, cleared, the cursor home.
TEST(AlternateScreenLeft, ByAResetAndAtTheEnd) {
    term_test::StartTerminal();
    FillNormalScreen();
    const std::vector<tty::Cell> normal = ShownCells();
    Feed(Csi("?1049h") + "text" + Csi("5;6H"));
    LeaveAlternateScreen();
    EXPECT_EQ(ShownCells(), normal);
    EXPECT_EQ(Cursor().row, 10);
    EXPECT_EQ(Cursor().column, 20);
    LeaveAlternateScreen();  // on the normal screen already: nothing changes
    EXPECT_EQ(ShownCells(), normal);
    EXPECT_EQ(Cursor().row, 10);

    Feed(Csi("?1049h") + "text" + Csi("5;6H") +
         "\x1b"
         "c");
    EXPECT_EQ(VideoActivePage(), 0);
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(RowText(r), "") << "row " << r;
    EXPECT_EQ(Cursor().row, 1);
    EXPECT_EQ(Cursor().column, 1);
}

// The mouse modes as xterm keeps them: a tracking mode set replaces the last, any one reset
// ends tracking, 1006 stands apart (its reset ends only itself); every number in the list
// counts, as ncurses sends them together; a full reset ends them all.
TEST(PrivateModes, MouseModes) {
    term_test::StartTerminal();
    const struct {
        std::string fromHost;
        uint16_t tracking;
        uint16_t sgr;
    } cases[] = {
        {Csi("?1000h"), 1000, 0},
        {Csi("?1006;1000h"), 1000, 1},
        {Csi("?1000h") + Csi("?1006h") + Csi("?1003h"), 1003, 1},
        {Csi("?1002h") + Csi("?1000l"), 0, 0},
        {Csi("?1003h") + Csi("?9l"), 0, 0},
        {Csi("?9h"), 9, 0},
        {Csi("?1;1002;1006h") + Csi("?1006l"), 1002, 0},
        {Csi("?1006h") + Csi("?1005l") + Csi("?10060h") + Csi("?1002;;1003h"), 1003, 1},
        {Csi("?1006;1002h") + "\x1b"
                              "c",
         0, 0},
        {Csi("?1000;1006h") + Csi("?1000;1006l"), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromHost.substr(1));
        termState.Reset();
        Feed(c.fromHost);
        EXPECT_EQ(termState.MouseTracking, c.tracking);
        EXPECT_EQ(termState.MouseSgr, c.sgr);
    }
    Feed(Csi("?1;1000h"));  // the first number's mode still counts
    EXPECT_EQ(termState.AppCursorKeys, 1);
    EXPECT_EQ(termState.MouseTracking, 1000);
}

// With nothing saved, ESC 8 falls back to defaults: origin mode ends and one rendition reset goes
// to the driver. The tap starts after the setup, so these bytes come from the restore alone.
TEST(SaveRestore, RestoreWithoutSaveResetsRendition) {
    term_test::StartTerminal();
    Feed(Csi("5;20r") + Csi("?6h") + Csi("10;10H"));
    term_test::ConsoleTap tap;
    Feed(
        "\x1b"
        "8");
    EXPECT_EQ(tap.bytes(), "\x1b[0m");
    EXPECT_EQ(termState.OriginMode, 0);
}

TEST(SaveRestore, BringsBackPositionColoursAndModes) {
    term_test::StartTerminal();
    // The cursor returns onto the X before ESC 7, so the cell under it carries 1Eh at the save.
    // Wrap, origin mode and colours are then all changed, which gives the restore something to
    // undo.
    Feed(Csi("1;33;44m") + "X" + Csi("1;1H") +
         "\x1b"
         "7" +
         Csi("?7l") + Csi("?6h") + Csi("0m"));
    Feed(Csi("9;9H"));
    term_test::ConsoleTap tap;
    Feed(
        "\x1b"
        "8");
    // The attribute under the cursor at the save (1Eh) goes back to the driver.
    EXPECT_EQ(tap.bytes(), "\x1b[0m\x1b[33;44m\x1b[1m");
    // The driver gets a reset first, so that nothing of the current rendition survives, then the
    // colours, then bold. 1Eh splits into background 1, blue, SGR 44; foreground 6, yellow, SGR
    // 33; and the intensity bit 8, SGR 1.
    EXPECT_EQ(termState.AutoWrap, 1);
    EXPECT_EQ(termState.OriginMode, 0);
    EXPECT_EQ(Cursor().row, 1);
    EXPECT_EQ(Cursor().column, 1);
    // Writing a character shows that the driver really took the colours, not just that the bytes
    // went out.
    Feed("Y");
    EXPECT_EQ(term_test::CellAttr(1, 1), 0x1E);
}

// A row of 80 cells "ABCDEFGHIJ" repeated, in attribute 1Eh on row 3.
void FillRowThree() {
    // The column c holds letter number (c - 1) % 10 counted from 'A', so column 77 holds 'G'. The
    // closing 0m matters: the current rendition differs from the row's 1Eh, so blanks found in 1Eh
    // later must have taken it from the cells. Callers place the cursor themselves afterwards.
    Feed(Csi("1;33;44m") + Csi("3;1H"));
    for (int i = 0; i < 80; ++i) Feed(std::string(1, static_cast<char>('A' + i % 10)));
    Feed(Csi("0m"));
}

// Inserting 2 at column 2 moves B to column 4; deleting 3 there removes B, C and D, so E follows
// A. A count of 0 or none acts as 1. A count of 200 at column 5 blanks the rest of the row, and
// the expected text then ends at "ABCD" because trailing blanks are not part of it.
TEST(InsertDeleteChars, MoveTheRestOfTheLine) {
    struct Case {
        int column;
        std::string seq;
        std::string row;  // the first 12 cells of row 3
    } cases[] = {
        {2, Csi("2@"), "A  BCDEFGHIJ"}, {2, Csi("@"), "A BCDEFGHIJA"},
        {2, Csi("3P"), "AEFGHIJABCDE"}, {2, Csi("0P"), "ACDEFGHIJABC"},
        {5, Csi("200@"), "ABCD"},       {5, Csi("200P"), "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq.substr(1));
        term_test::StartTerminal();
        FillRowThree();
        PutCursor(3, c.column);
        Feed(c.seq);
        EXPECT_EQ(RowText(3).substr(0, 12), c.row);
        EXPECT_EQ(Cursor().row, 3);
        EXPECT_EQ(Cursor().column, c.column);
    }
}

TEST(InsertDeleteChars, AtTheLineEndBlankWithTheAttributeUnderTheCursorAndShowTheCursor) {
    for (const std::string& seq : {Csi("3P"), Csi("3@"), Csi("9P")}) {
        SCOPED_TRACE(seq.substr(1));
        term_test::StartTerminal();
        FillRowThree();
        // Hidden first, so that the final check shows the insert or delete itself turning the
        // cursor back on.
        Feed(Csi("?25l"));
        PutCursor(3, 78);
        Feed(seq);
        // From column 78 just three cells remain, so 3P, 3@ and the oversized 9P all blank exactly
        // 78 to 80.
        for (int c = 78; c <= 80; ++c) {
            EXPECT_EQ(term_test::CellChar(3, c), ' ');
            EXPECT_EQ(term_test::CellAttr(3, c), 0x1E);
        }
        EXPECT_EQ(term_test::CellChar(3, 77), 'G');
        EXPECT_EQ(Cursor().column, 78);
        EXPECT_EQ(pc::screen.cursorShape, kCursorShown);
    }
}

TEST(EraseChars, BlankInTheDriversColoursWithoutMoving) {
    struct Case {
        int column;
        std::string seq;
        std::string row;  // the first 12 cells of row 3
    } cases[] = {
        {2, Csi("3X"), "A   EFGHIJAB"},
        {2, Csi("X"), "A CDEFGHIJAB"},
        {2, Csi("0X"), "A CDEFGHIJAB"},
        {5, Csi("200X"), "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq.substr(1));
        term_test::StartTerminal();
        FillRowThree();
        PutCursor(3, c.column);
        Feed(Csi("45m") + c.seq);
        EXPECT_EQ(RowText(3).substr(0, 12), c.row);
        EXPECT_EQ(term_test::CellAttr(3, c.column), 0x57);  // white on magenta, as EL blanks
        EXPECT_EQ(Cursor().column, c.column);
    }
}

// Insert mode (CSI 4 h): each character written moves the rest of its row right, the last cell
// dropped, by the byte path and by runs alike, a double-byte one by its two cells; CSI 4 l ends
// it.
TEST(InsertMode, TextMovesTheRowRight) {
    for (const auto feed : term_test::kFeeds) {
        SCOPED_TRACE(feed == Feed ? "byte by byte" : "as one block");
        term_test::StartTerminal();
        FillRowThree();
        feed(Csi("3;3H") + Csi("4h") + "0123456789" + Csi("4l") + "x");
        EXPECT_EQ(RowText(3).substr(0, 24), "AB0123456789xDEFGHIJABCD");
        EXPECT_EQ(term_test::CellChar(3, 80), 'J');
        feed(Csi("3;1H") + Csi("4h") + "\x82\xa0" + Csi("4l"));
        EXPECT_EQ(RowText(3).substr(0, 6),
                  "\x82\xa0"
                  "AB01");
    }
}

// REP (CSI n b) writes the last character again, as received: across the wrap, in the line
// drawing, for a character held in a cell; nothing after a double-byte one.
TEST(Repeat, TheLastCharacter) {
    struct Case {
        const char* name;
        uint16_t code;
        std::string input;
        std::string row1;
        std::string row2;
    } cases[] = {
        {"ascii", kKanjiSjis, "ab" + Csi("3b"), "abbbb", ""},
        {"zero means one", kKanjiSjis, "a" + Csi("0b"), "aa", ""},
        {"across the wrap", kKanjiSjis, Csi("1;78H") + "x" + Csi("4b"),
         std::string(77, ' ') + "xxx", "xx"},
        {"after a control", kKanjiSjis, "a\r" + Csi("2b"), "aa", ""},
        {"after a double-byte character", kKanjiSjis, "\x82\xa0" + Csi("3b"), "\x82\xa0", ""},
        {"after a long run", kKanjiUtf8,
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"
         "abc" +
             Csi("2b"),
         "\x93\xfa\x96\x7b\x8c\xea"
         "abccc",
         ""},
        {"nothing yet", kKanjiSjis, Csi("5b"), "", ""},
    };
    for (const Case& c : cases) {
        for (const auto feed : term_test::kFeeds) {
            SCOPED_TRACE(std::string(c.name) +
                         (feed == Feed ? ", byte by byte" : ", as one block"));
            term_test::StartTerminal(25, 80, c.code);
            feed(c.input);
            EXPECT_EQ(RowText(1), c.row1);
            EXPECT_EQ(RowText(2), c.row2);
        }
    }
}

TEST(Repeat, LineDrawingAndHeldCells) {
    term_test::StartTerminal(25, 80, kKanjiUtf8);
    Feed("\x1b(0q" + Csi("2b") + "\x1b(B\xc3\xa9" + Csi("b"));
    EXPECT_EQ(term_test::CellScalar(1, 1), 0x2500);
    EXPECT_EQ(term_test::CellScalar(1, 3), 0x2500);
    EXPECT_EQ(term_test::CellScalar(1, 5), 0x00E9);
    EXPECT_EQ(term_test::CellScalar(1, 6), 0);
}

// DECSCUSR: the block for styles 0 to 2, the underline for the rest; a hidden cursor stays
// hidden and shows in its new shape.
TEST(CursorStyle, BlockOrUnderline) {
    term_test::StartTerminal();
    Feed(Csi("4 q"));
    EXPECT_EQ(pc::screen.cursorShape, kCursorUnderline);
    Feed(Csi("2 q"));
    EXPECT_EQ(pc::screen.cursorShape, kCursorShown);
    Feed(Csi("?25l") + Csi("6 q"));
    EXPECT_EQ(pc::screen.cursorShape, kCursorHidden);
    Feed(Csi("?25h"));
    EXPECT_EQ(pc::screen.cursorShape, kCursorUnderline);
    Feed(Csi("9 q"));
    EXPECT_EQ(pc::screen.cursorShape, kCursorUnderline);
}

// The soft reset (DECSTR) puts the modes back and leaves the screen and the cursor's place; the
// full reset (ESC c) also clears the screen, homes the cursor and puts the tab stops back.
TEST(Resets, SoftAndFull) {
    const std::string modes = Csi("4h") + Csi("?6h") + Csi("?7l") + Csi("?1h") +
                              "\x1b=" + Csi("5;10r") + Csi("31;44m") + "\x1b(0" + Csi("?25l") +
                              Csi("4 q") + Csi("3g") + Csi("?2004h");
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "ESC c" : "CSI ! p");
        term_test::StartTerminal();
        Feed("text" + Csi("8;9H") + modes + Csi("12;13H") +
             (full ? "\x1b"
                     "c"
                   : Csi("!p")));
        EXPECT_EQ(termState.InsertMode, 0);
        EXPECT_EQ(termState.OriginMode, 0);
        EXPECT_EQ(termState.AutoWrap, 1);
        EXPECT_EQ(termState.AppCursorKeys, 0);
        EXPECT_EQ(termState.AppKeypad, 0);
        EXPECT_EQ(termState.G0LineDrawing, 0);
        EXPECT_EQ(termState.ScrollRegion.top, 1);
        EXPECT_EQ(termState.ScrollRegion.bottom, 24);
        EXPECT_EQ(pc::screen.cursorShape, kCursorShown);
        EXPECT_EQ(termState.BracketedPaste, full ? 0 : 1);
        EXPECT_EQ(RowText(1), full ? "" : "text");
        // Row 12 was row 10 in origin mode, with the region on rows 5 to 10.
        EXPECT_EQ(Cursor().row, full ? 1 : 10);
        EXPECT_EQ(Cursor().column, full ? 1 : 13);
        // Line drawing off, the colours the default, the stops cleared by CSI 3 g back only
        // after the full reset.
        Feed("q\t!");
        EXPECT_EQ(term_test::CellChar(Cursor().row, full ? 1 : 13), 'q');
        EXPECT_EQ(Cursor().column, full ? 10 : 15);
        EXPECT_EQ(term_test::CellAttr(Cursor().row, Cursor().column - 1), 0x07);
    }
}

// Rows 1 to 24 hold their own numbers; rows 5 to 20 form the scroll region.
void NumberRows() {
    // The rows are written before the region is set, while cursor addressing still covers the
    // whole area and nothing can scroll.
    for (int r = 1; r <= 24; ++r) Feed(Csi(std::to_string(r) + ";1H") + std::to_string(r));
    Feed(Csi("5;20r"));
}

// Both ends are included, and a blank row comes back as an empty string.
std::vector<std::string> Rows(int from, int to) {
    std::vector<std::string> rows;
    for (int r = from; r <= to; ++r) rows.push_back(RowText(r));
    return rows;
}

// Rows 4 and 21 lie just outside the region and are compared too, so a scroll that leaks past
// either edge fails. Two lines inserted at row 7 blank rows 7 and 8, move the old 7 to 18 down and
// lose 19 and 20. At row 18 a count of 300 comes down to the three rows left in the region.
TEST(InsertDeleteLines, ActInsideTheRegionOnly) {
    struct Case {
        const char* name;
        int row;
        std::string seq;
        int column;  // expected cursor column
        std::vector<std::string> rows4To21;
    } cases[] = {
        {"IlOutside",
         2,
         Csi("2L"),
         5,
         {"4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
          "20", "21"}},
        {"DlOutside",
         22,
         Csi("M"),
         5,
         {"4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
          "20", "21"}},
        {"IlTwo",
         7,
         Csi("2L"),
         1,
         {"4", "5", "6", "", "", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17",
          "18", "21"}},
        {"DlTwo",
         7,
         Csi("2M"),
         1,
         {"4", "5", "6", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "",
          "", "21"}},
        {"IlMoreThanFit",
         18,
         Csi("300L"),
         1,
         {"4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "", "", "",
          "21"}},
        {"DlAtBottom",
         20,
         Csi("M"),
         1,
         {"4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
          "", "21"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        term_test::StartTerminal();
        NumberRows();
        // Column 5 separates the outcomes: outside the region the sequence is ignored and the
        // column stays, inside it the cursor goes to column 1.
        PutCursor(c.row, 5);
        Feed(c.seq);
        EXPECT_EQ(Rows(4, 21), c.rows4To21);
        EXPECT_EQ(Cursor().row, c.row);
        EXPECT_EQ(Cursor().column, c.column);
    }
}

// The steps build on each other. ESC D at the bottom drops "5" and blanks row 20; ESC M at the top
// then pushes "6" back to row 6 and blanks row 5; ESC E scrolls up once more, bringing "6" to row
// 5 again, and also returns to column 1.
TEST(IndexAndReverseIndex, ScrollOnlyTheRegion) {
    term_test::StartTerminal();
    NumberRows();
    PutCursor(20, 3);
    Feed(
        "\x1b"
        "D");
    EXPECT_EQ(Rows(4, 6), (std::vector<std::string>{"4", "6", "7"}));
    EXPECT_EQ(Rows(19, 21), (std::vector<std::string>{"20", "", "21"}));
    EXPECT_EQ(Cursor().row, 20);
    PutCursor(5, 3);
    Feed(
        "\x1b"
        "M");
    EXPECT_EQ(Rows(4, 6), (std::vector<std::string>{"4", "", "6"}));
    EXPECT_EQ(Rows(20, 21), (std::vector<std::string>{"20", "21"}));
    EXPECT_EQ(Cursor().row, 5);
    PutCursor(20, 3);
    Feed(
        "\x1b"
        "E");
    EXPECT_EQ(RowText(5), "6");
    EXPECT_EQ(Cursor().row, 20);
    EXPECT_EQ(Cursor().column, 1);
}

// A region reaching the bottom row (a BIOS whose status line takes no row).
TEST(IndexAndReverseIndex, FullBiosRegionDoesNotScrollFromLastRow) {
    term_test::StartTerminal();
    NumberRows();
    // Set directly, because CSI r clamps the bottom to 24. The cursor on row 24 is then above the
    // region's bottom, yet must neither step down to row 25 nor scroll.
    termState.ScrollRegion.bottom = 25;
    PutCursor(24, 1);
    Feed(
        "\x1b"
        "D");
    EXPECT_EQ(RowText(1), "1");
    EXPECT_EQ(RowText(24), "24");
    EXPECT_EQ(Cursor().row, 24);
}

// Default stops lie at 9 and 17. ClearAtNine removes the first, so the tab from column 1 runs on
// to 17. With no stop left the cursor stays where it is and does not run to the line end.
TEST(TabStops, SetAndClear) {
    struct Case {
        const char* name;
        std::string setup;
        int from;
        int expected;
    } cases[] = {
        {"Default", "", 1, 9},
        {"DefaultSecond", "", 9, 17},
        {"SetAtFive", Csi("1;5H") + "\x1bH", 1, 5},
        {"ClearAtNine", Csi("1;9H") + "\x1bH" + Csi("0g"), 1, 17},
        {"ClearAll", Csi("3g"), 1, 1},
        {"ClearAllThenSet", Csi("3g") + Csi("1;30H") + "\x1bH", 1, 30},
        {"OtherSelectorsDoNothing", Csi("1;9H") + Csi("2g"), 1, 9},
        {"SetAtLastColumn", Csi("1;80H") + "\x1bH", 73, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        term_test::StartTerminal();
        Feed(c.setup);
        // The setup works on row 1 and the tab on row 2, which shows that stops belong to columns,
        // not to a row.
        PutCursor(2, c.from);
        Feed("\t");
        EXPECT_EQ(Cursor().row, 2);
        EXPECT_EQ(Cursor().column, c.expected);
    }
}

}  // namespace

namespace {

// A one-row screen has LastRow 0: every move keeps the cursor on that row.
TEST(TinyScreen, CursorStaysOnTheOnlyRow) {
    // The inputs end in different columns, so the checks demand only row 1 and a column from 1 to
    // 10. The sixteen letters are more than the ten columns hold, which tests the line end on a
    // screen with no row below.
    for (const std::string& seq : {Csi("5;5H"),
                                   std::string("\x1b"
                                               "D"),
                                   std::string("\x1b"
                                               "E"),
                                   std::string("\n"), Csi("3B"), Csi("?6h") + Csi("9;9H"),
                                   std::string("\x1b"
                                               "8"),
                                   std::string("abcdefghijklmnop")}) {
        SCOPED_TRACE(seq);
        term_test::StartTerminal(1, 10);
        Feed(seq);
        EXPECT_EQ(Cursor().row, 1);
        EXPECT_GE(Cursor().column, 1);
        EXPECT_LE(Cursor().column, 10);
    }
}

}  // namespace
