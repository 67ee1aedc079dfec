// The output interpreter on an 80 x 25 PC screen: escape recognition, Kanji conversion,
// control bytes, the deferred wrap and the session log.
#include "term/interpreter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/screen.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "tests/term/term_fixture.h"
#include "tty/tty.h"

namespace {

using term_test::Csi;
using term_test::Cursor;
using term_test::Feed;
using term_test::PutCursor;
using term_test::RowText;

// What reaches the console for a stream, starting at row 1, column 1.
struct ConsoleCase {
    const char* name;
    uint16_t kanjiCode;
    std::string input;
    std::string console;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleBytes : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleBytes, Are) {
    const ConsoleCase& c = GetParam();
    for (const auto feed : term_test::kFeeds) {
        term_test::StartTerminal(25, 80, c.kanjiCode);
        term_test::ConsoleTap tap;
        feed(c.input);
        EXPECT_EQ(tap.bytes(), c.console) << (feed == Feed ? "byte by byte" : "as one block");
    }
}

const std::string kJisIn = "\x1b$B";
const std::string kJisOut = "\x1b(B";

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleBytes,
    testing::Values(
        // ECMA-48's intermediate bytes (20h-2Fh) go on with a CSI; any byte past the
        // parameter and intermediate bytes ends it, a control byte too.
        ConsoleCase{"CsiTakesIntermediates", kKanjiSjis, "\x1b[1\"pab", "ab"},
        ConsoleCase{"CsiEndsAtAControlByte", kKanjiSjis, "\x1b[1\rab", "ab"},
        ConsoleCase{"TildeString", kKanjiSjis, "\x1b~12zab", "ab"},
        ConsoleCase{"HashSwallowsOneByte", kKanjiSjis, "\x1b#8ab", "ab"},
        ConsoleCase{"G1DesignationSwallowed", kKanjiSjis, "\x1b)0ab", "ab"},
        ConsoleCase{"UnknownEscapeConsumesTwoBytes", kKanjiSjis, "\x1bzab", "ab"},
        ConsoleCase{"EscEscStartsAgain", kKanjiSjis, "\x1b\x1b[1mx", "\x1b[1mx"},
        // What the driver is handed reaches the console as the host wrote it, also a form
        // the driver does nothing with.
        ConsoleCase{"DriverSequencesAsWritten", kKanjiSjis, "\x1b[01;031m\x1b[0002Kx\x1b[38:5:1my",
                    "\x1b[01;031m\x1b[0002Kx\x1b[38:5:1my"},
        // An ESC inside a CSI starts a new escape; a new introducer replaces the old one.
        ConsoleCase{"EscInsideCsiNewIntroducer", kKanjiSjis, "\x1b[12\x1b[31mx", "\x1b[31mx"},
        // Any other byte after it lets the old CSI go on, its parameters collected afresh.
        ConsoleCase{"EscInsideCsiResumes", kKanjiSjis, "\x1b[12\x1bx1mz", "\x1b[1mz"},
        ConsoleCase{"NulDropped", kKanjiSjis, std::string("a\0b", 3), "ab"},
        ConsoleCase{"ControlsPassed", kKanjiSjis, "a\b\r\a\x7f", "a\b\r\a\x7f"},
        ConsoleCase{"TabNotWritten", kKanjiSjis, "a\tb", "ab"},
        ConsoleCase{"SjisUnchanged", kKanjiSjis, "\x82\xa0\x8e\xff\xa1", "\x82\xa0\x8e\xff\xa1"},
        ConsoleCase{"SjisIgnoresJisIn", kKanjiSjis, kJisIn + "$\"", "$\""},
        ConsoleCase{"JisKanji", kKanjiJis, kJisIn + "$\"" + kJisOut + "a",
                    "\x82\xa0"
                    "a"},
        ConsoleCase{"JisKanjiInWithAt", kKanjiJis, "\x1b$@0!" + kJisOut, "\x88\x9f"},
        ConsoleCase{"JisKanjiInWithParen", kKanjiJis, "\x1b$(B!!" + kJisOut, "\x81\x40"},
        ConsoleCase{"JisRomanOut", kKanjiJis, kJisIn + "!`\x1b(Ja",
                    "\x81\x80"
                    "a"},
        ConsoleCase{"JisOutH", kKanjiJis, kJisIn + "!!\x1b(Ha",
                    "\x81\x40"
                    "a"},
        ConsoleCase{"JisKatakanaSetKeepsShift", kKanjiJis, kJisIn + "\x1b(I$\"", "\x82\xa0"},
        ConsoleCase{"JisOtherKanjiSetKeepsState", kKanjiJis, "\x1b$Aab", "ab"},
        ConsoleCase{"JisWithoutShiftPasses", kKanjiJis, "$\"\x82", "$\"\x82"},
        // A pair cut short shows as one placeholder; the byte that cut it is read afresh.
        ConsoleCase{"JisOddByteBeforeShiftOut", kKanjiJis, kJisIn + "$" + kJisOut + "\"a", "?\"a"},
        // A line cut short inside a run (by cut or head -c): the line ends, the run with it.
        ConsoleCase{"JisLineCutShortInARun", kKanjiJis, kJisIn + "0!0\r\nab", "\x88\x9f?\r\nab"},
        ConsoleCase{"JisControlInARunActsAndTheRunGoesOn", kKanjiJis, kJisIn + "0!\b\a0!",
                    "\x88\x9f\b\a\x88\x9f"},
        ConsoleCase{"JisZeroByteInARunDropped", kKanjiJis, kJisIn + std::string("\0$\"", 3),
                    "\x82\xa0"},
        ConsoleCase{"JisShiftSurvivesCsi", kKanjiJis, kJisIn + "$" + Csi("1m") + "\"",
                    "\x1b[1m\x82\xa0"},
        ConsoleCase{"EucKanji", kKanjiEuc,
                    "\xa4\xa2"
                    "a",
                    "\x82\xa0"
                    "a"},
        ConsoleCase{"EucSingleShiftBeforeASCII", kKanjiEuc,
                    "\x8e"
                    "a",
                    "?a"},
        ConsoleCase{"EucLeadThenLineEnd", kKanjiEuc, "[\xa4\r\nX]", "[?\r\nX]"},
        // SS2 and a katakana byte are one half-width katakana, the single Shift-JIS byte.
        ConsoleCase{"EucHalfWidthKatakana", kKanjiEuc, "\x8e\xb1\x8e\xb2 a", "\xb1\xb2 a"},
        // SS2 before a byte that is no katakana is cut short; the byte starts afresh.
        ConsoleCase{"EucSingleShiftBeforeAKanji", kKanjiEuc, "\x8e\xe0\xa1", "?\xe0\x9f"},
        // SS3 and two bytes (JIS X 0212) have no Shift-JIS form: one geta mark, nothing lost.
        ConsoleCase{"EucSupplementaryKanjiIsOneGeta", kKanjiEuc,
                    "\x8f\xa2\xaf"
                    "a",
                    "\x81\xac"
                    "a"},
        ConsoleCase{"EucSupplementaryKanjiCutShort", kKanjiEuc, "\x8f\xa2\rb", "?\rb"},
        ConsoleCase{"EucSingleShift3Alone", kKanjiEuc, "\x8f\rb", "?\rb"},
        ConsoleCase{"EucIgnoresJisIn", kKanjiEuc, kJisIn + "$\"", "$\""},
        ConsoleCase{"EucLeadThenByteOfNoCharacter", kKanjiEuc, "\xa4\xff", "?\xff"},
        ConsoleCase{"Utf8Kanji", kKanjiUtf8,
                    "\xe3\x81\x82"
                    "a",
                    "\x82\xa0"
                    "a"},
        // A character begun before an escape sequence is completed after it, as in JIS and EUC.
        ConsoleCase{"Utf8CharacterSurvivesCsi", kKanjiUtf8, "\xe3\x81" + Csi("1m") + "\x82",
                    "\x1b[1m\x82\xa0"},
        ConsoleCase{"Utf8CharacterSurvivesOsc", kKanjiUtf8, "\xf0\x9f\x1b]0;t\a\x98\x80", "?"},
        // A control byte breaks a character off and still acts.
        ConsoleCase{"Utf8TruncatedBeforeLineFeed", kKanjiUtf8, "\xe3\x81\na", "?\na"},
        ConsoleCase{"Utf8TabAfterTruncation", kKanjiUtf8, "\xe3\t", "?"},
        ConsoleCase{"Utf8IgnoresJisIn", kKanjiUtf8, kJisIn + "$\"", "$\""},
        ConsoleCase{"Utf8C1ControlNotShown", kKanjiUtf8,
                    "a\xc2\x9b"
                    "1mb",
                    "a1mb"},
        ConsoleCase{"SeqOf127ParameterBytesFits", kKanjiSjis,
                    "\x1b[" + std::string(126, '1') + ";m", "\x1b[" + std::string(126, '1') + ";m"},
        ConsoleCase{"SeqOf128ParameterBytesDropped", kKanjiSjis,
                    "\x1b[" + std::string(127, '1') + ";mx", "x"},
        ConsoleCase{"VeryLongSeqDropped", kKanjiSjis, "\x1b[" + std::string(5000, ';') + "mx",
                    "x"}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

// Control strings: what reaches the console, and the title the window gets (with the setting
// on) from an OSC 0 or 2; "-" for none.
struct StringCase {
    const char* name;
    uint16_t kanjiCode;
    std::string input;
    std::string console;
    std::string title = "-";
};

void PrintTo(const StringCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlStrings : public testing::TestWithParam<StringCase> {
  protected:
    // Feeds the input as feed does, and expects the console and the title.
    static void Expect(const std::function<void(std::string_view)>& feed, const char* how) {
        const StringCase& c = GetParam();
        term_test::StartTerminal(25, 80, c.kanjiCode);
        term_test::settings.SetTitle = 1;
        WindowTitleSet("-");
        term_test::ConsoleTap tap;
        feed(c.input);
        EXPECT_EQ(tap.bytes(), c.console) << how;
        EXPECT_EQ(tty::WindowTitle(), c.title) << how;
    }
};

TEST_P(ControlStrings, EndAndAct) {
    Expect(Feed, "byte by byte");
    Expect(term_test::FeedRuns, "as one block");
}

// The stack may cut the stream anywhere: two blocks, split at every byte (in a long string, at
// every byte of its start and its end).
TEST_P(ControlStrings, SplitAnywhere) {
    const std::string& input = GetParam().input;
    constexpr size_t kEnds = 24;
    for (size_t at = 0; at <= input.size(); ++at) {
        if (at == kEnds && input.size() > 3 * kEnds) at = input.size() - kEnds;
        Expect(
            [at](std::string_view bytes) {
                term_test::FeedRuns(bytes.substr(0, at));
                term_test::FeedRuns(bytes.substr(at));
            },
            ("split at " + std::to_string(at)).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlStrings,
    testing::Values(
        StringCase{"OscBel", kKanjiSjis, "A\x1b]0;title\aB", "AB", "title"},
        StringCase{"OscSt", kKanjiSjis, "A\x1b]2;title\x1b\\B", "AB", "title"},
        // ls --hyperlink, gcc and systemd: the link's text and everything after it stay.
        StringCase{"Osc8Links", kKanjiSjis, "A \x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\ after\r\n",
                   "A link after\r\n"},
        StringCase{"OscIconNameOnlyNoTitle", kKanjiSjis, "\x1b]1;icon\aB", "B"},
        StringCase{"OscWithoutSemicolonNoTitle", kKanjiSjis, "\x1b]2\aB", "B"},
        StringCase{"Dcs", kKanjiSjis, "A\x1bP1;2|17/ab\x1b\\B", "AB"},
        StringCase{"DcsAtBel", kKanjiSjis, "A\x1bPq#0;2;0\aB", "AB"},
        StringCase{"Apc", kKanjiSjis, "A\x1b_Gi=1;abc\x1b\\B", "AB"},
        StringCase{"Pm", kKanjiSjis, "A\x1b^private\x1b\\B", "AB"},
        StringCase{"Sos", kKanjiSjis, "A\x1bXany text\x1b\\B", "AB"},
        // Control bytes inside a string are ignored, CAN and SUB cancel it, and an ESC with any
        // other byte than \ breaks it off and begins an escape: a string so ended does nothing.
        StringCase{"ControlsInsideIgnored", kKanjiSjis, "\x1b]2;a\r\nb\tc\aZ", "Z", "abc"},
        StringCase{"CanCancels", kKanjiSjis,
                   "\x1b]2;t\x18"
                   "B",
                   "B"},
        StringCase{"SubCancels", kKanjiSjis,
                   "\x1b]2;t\x1a"
                   "B",
                   "B"},
        StringCase{"EscapeBreaksOff", kKanjiSjis, "\x1b]2;t\x1b[1mB", "\x1b[1mB"},
        StringCase{"UnknownEscapeBreaksOff", kKanjiSjis, "\x1b]0;a\x1bxbc\ad", "bc\ad"},
        StringCase{"StringInsideCsiReplacesIt", kKanjiSjis, "\x1b[1\x1b]2;t\aB", "B", "t"},
        // 9Ch is ST where no character holds it.
        StringCase{"C1StInEuc", kKanjiEuc,
                   "\x1b]2;\xa4\xa2\x9c"
                   "B",
                   "B", "\xe3\x81\x82"},
        StringCase{"C1StInJis", kKanjiJis,
                   "\x1b]2;j\x9c"
                   "B",
                   "B", "j"},
        StringCase{"C1StInUtf8", kKanjiUtf8,
                   "\x1b]2;x\xc2\x9c"
                   "B",
                   "B", "x"},
        StringCase{"NineChLeadInSjis", kKanjiSjis, "\x1b]2;\x9c\x40\aB", "B", "\xe5\xbb\x96"},
        StringCase{"NineChContinuationInUtf8", kKanjiUtf8, "\x1b]2;\xe2\x9c\x9c\aB", "B",
                   "\xe2\x9c\x9c"},
        StringCase{"SjisTitle", kKanjiSjis, "\x1b]0;\x93\xfa\x96\x7b\aB", "B",
                   "\xe6\x97\xa5\xe6\x9c\xac"},
        StringCase{"TitleWithoutControls", kKanjiUtf8,
                   "\x1b]2;a\x7f\xc2\x85\xff"
                   "b\a",
                   "", "ab"},
        // A title is cut at kControlStringSize bytes of the string; the string runs on to its
        // end and the text after it is kept, however long it was.
        StringCase{"OverlongOsc", kKanjiSjis, "\x1b]2;" + std::string(5000, 'a') + "\aB", "B",
                   std::string(kControlStringSize - 2, 'a')},
        StringCase{"OverlongDcs", kKanjiSjis, "\x1bP" + std::string(100000, 'q') + "\x1b\\B", "B"},
        StringCase{"TildeString", kKanjiSjis, "\x1b~12zab", "ab"}),
    [](const testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });

// The title reaches the window only with SetTitle=yes.
TEST(ControlStringTitle, OnlyWithTheSetting) {
    term_test::StartTerminal();
    WindowTitleSet("before");
    Feed("\x1b]2;host title\a");
    EXPECT_EQ(tty::WindowTitle(), "before");
    term_test::settings.SetTitle = 1;
    Feed("\x1b]2;host title\a");
    EXPECT_EQ(tty::WindowTitle(), "host title");
}

// The line of ls --hyperlink's kind on the screen: all its text, and the next line from the
// first column.
TEST(ControlStringScreen, Osc8LineShowsWhole) {
    for (const auto feed : term_test::kFeeds) {
        term_test::StartTerminal();
        feed("A \x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\ after\r\nnext");
        EXPECT_EQ(RowText(1), "A link after");
        EXPECT_EQ(RowText(2), "next");
        EXPECT_EQ(Cursor().row, 2);
        EXPECT_EQ(Cursor().column, 5);
    }
}

TEST(Interpreter, CsiReachesDispatchAsCollected) {
    term_test::StartTerminal();
    Feed("\x1b[1;2");
    EXPECT_EQ(termState.SeqActive, 1);
    EXPECT_EQ(termState.Csi.Text(), "[1;2");
    Feed("H");
    EXPECT_EQ(termState.SeqActive, 0);
    EXPECT_EQ(termState.Csi.Text(), "[1;2H");
    EXPECT_EQ(Cursor().row, 1);
    EXPECT_EQ(Cursor().column, 2);
}

TEST(Interpreter, KanjiDesignationsSwitchJisShiftIn) {
    struct Case {
        std::string seq;
        uint16_t before;
        uint16_t after;
    } cases[] = {
        {"\x1b(B", 1, 0},
        {"\x1b(J", 1, 0},
        {"\x1b(H", 1, 0},
        {"\x1b(I", 1, 1},
        {"\x1b(0", 1, 0},
        {"\x1b$B", 0, 1},
        {"\x1b$@", 0, 1},
        {"\x1b$(B", 0, 1},
        {"\x1b$(@", 0, 1},
        {"\x1b$A", 0, 0},
        {"\x1b$(D", 0, 0},
        {"\x1b$((B", 0, 1},
        {"\x1b$" + std::string(300, '(') + "B", 0, 0},  // too long for SeqBuffer: dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq.substr(1, 8));
        term_test::StartTerminal(25, 80, kKanjiJis);
        termState.KanjiReceive.JisShiftIn = c.before;
        Feed(c.seq);
        EXPECT_EQ(termState.KanjiReceive.JisShiftIn, c.after);
        EXPECT_EQ(termState.SeqActive, 0);
    }
}

// Lines cut short inside a character, at the screen: each CR returns, each LF feeds (an LF
// alone keeps the column), and the text after it lands on the next row as the host sent it.
TEST(Interpreter, LinesCutShortInsideACharacter) {
    const struct {
        const char* name;
        uint16_t kanjiCode;
        std::string input;
        std::string row1, row2, row3;
    } cases[] = {
        {"EUC", kKanjiEuc, "[\xa4\r\nX]\r\n\xb0\xa1\xb0\r\nok", "[?", "X]", "\x88\x9f?"},
        {"JIS, a run cut short", kKanjiJis, kJisIn + "0!\r\nab\r\n" + kJisIn + "0!" + kJisOut + "c",
         "\x88\x9f", "ab",
         "\x88\x9f"
         "c"},
        {"JIS, a pair cut short", kKanjiJis, kJisIn + "0!0\nab\r\ncd", "\x88\x9f?", "   ab", "cd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        term_test::StartTerminal(25, 80, c.kanjiCode);
        Feed(c.input);
        EXPECT_EQ(RowText(1), c.row1);
        EXPECT_EQ(RowText(2), c.row2);
        EXPECT_EQ(RowText(3), c.row3);
    }
}

TEST(Interpreter, TabMovesToTheNextStopOrStays) {
    struct Case {
        int from, to;
    } cases[] = {{1, 9}, {8, 9}, {9, 17}, {72, 73}, {73, 73}, {80, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        term_test::StartTerminal();
        PutCursor(3, c.from);
        term_test::ConsoleTap tap;
        Feed("\t");
        EXPECT_EQ(Cursor().column, c.to);
        EXPECT_EQ(Cursor().row, 3);
        EXPECT_EQ(tap.bytes(), "");
    }
}

TEST(Interpreter, LineFeedOutsideTheRegionIsDropped) {
    for (int row : {2, 22, 25}) {
        SCOPED_TRACE(row);
        term_test::StartTerminal();
        Feed(Csi("5;20r"));
        PutCursor(row, 4);
        term_test::ConsoleTap tap;
        Feed("\n");
        EXPECT_EQ(Cursor().row, row);
        EXPECT_EQ(tap.bytes(), "");
    }
}

TEST(Interpreter, LineFeedOnTheRegionBottomScrollsOnlyTheRegion) {
    term_test::StartTerminal();
    for (int r = 1; r <= 24; ++r) Feed(Csi(std::to_string(r) + ";1H") + std::to_string(r));
    Feed(Csi("5;20r") + Csi("20;3H") + "\nx");
    EXPECT_EQ(RowText(4), "4");
    EXPECT_EQ(RowText(5), "6");
    EXPECT_EQ(RowText(19), "20");
    EXPECT_EQ(RowText(20), "  x");
    EXPECT_EQ(RowText(21), "21");
    EXPECT_EQ(Cursor().row, 20);
    Feed(Csi("1;1r") + "\n");  // a one-row region on the top row: blanked, cursor stays
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(RowText(2), "2");
    EXPECT_EQ(Cursor().row, 1);
}

// The region from the BIOS while the shift status line holds the bottom row ends at LastRow:
// a line feed there scrolls the terminal area and leaves the prompt line alone.
TEST(Interpreter, LineFeedWithTheStartUpRegion) {
    term_test::StartTerminal();
    Feed(Csi("1;1H") + "top" + Csi("24;1H") + "last");
    pc::screen.At(24, 0).ch = 'p';  // the prompt line
    Feed("\n");
    EXPECT_EQ(Cursor().row, 24);
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(RowText(23), "last");
    EXPECT_EQ(RowText(25), "p");
}

// A region that reaches the prompt line (a BIOS whose status line takes no row): a line feed on
// LastRow goes down to it, and the next scrolls all 25 rows.
TEST(Interpreter, LineFeedWithARegionReachingThePromptLine) {
    term_test::StartTerminal();
    termState.ScrollRegion.bottom = 25;
    Feed(Csi("1;1H") + "top" + Csi("24;1H") + "\n");
    EXPECT_EQ(Cursor().row, 25);
    Feed("\n");
    EXPECT_EQ(Cursor().row, 25);
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(RowText(23), "");
}

TEST(Interpreter, FormFeedWaitsForAKeyThenClears) {
    term_test::StartTerminal();
    Feed("hello");
    pc::PushKey(0x1C0D);
    pc::PushKey(0x1E61);
    Feed("\f");
    EXPECT_EQ(pc::KeysWaiting(), 1);  // exactly one key taken
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(Cursor().row, 1);
    EXPECT_EQ(Cursor().column, 1);
}

// The FormFeed setting: only "wait" takes a key; "linefeed" moves down a line in the same column,
// as a line feed does, and leaves the screen and its log as they were.
TEST(Interpreter, FormFeedModes) {
    const struct {
        const char* name;
        uint16_t mode;
        int keysLeft;
        std::vector<std::string> rows;  // rows 1 to 3
        std::string logged;
    } kCases[] = {
        {"wait", kFormFeedWait, 0, {"ef", "", ""}, "ab\r\ncdef"},
        {"clear", kFormFeedClear, 1, {"ef", "", ""}, "ab\r\ncdef"},
        {"linefeed", kFormFeedLineFeed, 1, {"ab", "cd", "  ef"}, "ab\r\ncd\nef"},
    };
    for (const auto feed : term_test::kFeeds) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            term_test::StartTerminal();
            termLink.formFeed = &c.mode;
            term_test::CaptureLog();
            pc::PushKey(0x1E61);
            feed("ab\r\ncd\fef");
            EXPECT_EQ(pc::KeysWaiting(), c.keysLeft);
            EXPECT_EQ((std::vector<std::string>{RowText(1), RowText(2), RowText(3)}), c.rows);
            EXPECT_EQ(term_test::Logged(), c.logged);
            EXPECT_EQ(RowText(25), "");
        }
    }
}

// While the form feed waits, the prompt line says so; it is blank again once the key came.
std::string promptRowAtWait;
uint16_t shiftStatusAtWait;
void RecordPromptRowAndPressEnter() {
    promptRowAtWait = RowText(25);
    shiftStatusAtWait = ShiftStatusGet();
    pc::PushKey(0x1C0D);
}

TEST(Interpreter, FormFeedSaysItWaits) {
    term_test::StartTerminal();
    ShiftStatusSet(1);
    pc::SetKeyWaitHook(RecordPromptRowAndPressEnter);
    Feed("hello\f");
    pc::SetKeyWaitHook(nullptr);
    EXPECT_EQ(promptRowAtWait, " [ Hit any key ]");
    EXPECT_EQ(shiftStatusAtWait, 0);
    EXPECT_EQ(RowText(25), "");
    EXPECT_EQ(ShiftStatusGet(), 1);
    EXPECT_EQ(pc::KeysWaiting(), 0);
}

// The leave key of these tests.
constexpr uint16_t kAltX = 0x2D00;
bool IsAltX(uint16_t key) {
    return key == kAltX;
}

// At each wait for a key, the next group of keys is typed.
std::vector<std::vector<uint16_t>> keysAtWaits;
int waits;
void TypeNextGroup() {
    ++waits;
    if (keysAtWaits.empty()) return;
    for (uint16_t key : keysAtWaits.front()) pc::PushKey(key);
    keysAtWaits.erase(keysAtWaits.begin());
}

// Each form feed takes one key, whatever it is, until a leave key: that one ends the wait, and
// no form feed after it waits again, in the same block or a later one.
TEST(Interpreter, ALeaveKeyEndsTheFormFeedsWaits) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint16_t>> keys;
        int waits;
        bool leaving;
        int keysLeft;
    };
    const Case kCases[] = {
        {"other keys, an Alt key among them", {{'a'}, {0x1C0D}, {0x1000}, {'b'}}, 4, false, 0},
        {"a leave key at the second wait", {{'a'}, {kAltX, 'b'}}, 2, true, 1},
        {"a leave key typed ahead", {{'a', kAltX, 'b'}}, 1, true, 1},
    };
    for (const auto feed : term_test::kFeeds) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            term_test::StartTerminal();
            termLink.isLeaveKey = IsAltX;
            keysAtWaits = c.keys;
            waits = 0;
            pc::SetKeyWaitHook(TypeNextGroup);
            feed("\f\f\f\fdone");
            EXPECT_EQ(waits, c.waits);
            EXPECT_EQ(LeaveRequested(), c.leaving);
            EXPECT_EQ(pc::KeysWaiting(), c.keysLeft);
            EXPECT_EQ(RowText(1), "done");
            EXPECT_EQ(RowText(25), "");
            feed("\fagain");
            pc::SetKeyWaitHook(nullptr);
            EXPECT_EQ(waits, c.waits + (c.leaving ? 0 : 1));
            EXPECT_EQ(RowText(1), "again");
        }
    }
}

// A loop that polls for keys takes the first leave key out and leaves the others in order;
// once leaving, a key read gives 0 at once and takes nothing.
TEST(Console, LeaveKeyTakeAndKeyReadWhileLeaving) {
    term_test::StartTerminal();
    termLink.isLeaveKey = IsAltX;
    pc::PushKey('a');
    EXPECT_FALSE(LeaveKeyTake());
    EXPECT_EQ(pc::KeysWaiting(), 1);
    for (uint16_t key : {kAltX, uint16_t{'b'}, kAltX}) pc::PushKey(key);
    EXPECT_TRUE(LeaveKeyTake());
    EXPECT_TRUE(LeaveKeyTake());  // still leaving; the second leave key stays
    EXPECT_TRUE(LeaveRequested());
    EXPECT_EQ(KeyRead(), 0);
    std::vector<uint16_t> left;
    while (pc::KeysWaiting() > 0) left.push_back(pc::BiosKeyRead());
    EXPECT_EQ(left, (std::vector<uint16_t>{'a', 'b', kAltX}));
}

TEST(Interpreter, ShiftStatusLineTurnedOnByAnyByte) {
    term_test::StartTerminal();
    ShiftStatusSet(0);
    Feed(std::string(1, '\0'));
    EXPECT_EQ(ShiftStatusGet(), 1);
}

struct WrapCase {
    const char* name;
    std::string input;  // after 80 'a' on row 1 (or what setup says)
    int row, column;    // expected cursor
    int checkRow, checkColumn;
    char expected;
};

TEST(Wrap, DeferredAtTheLastColumn) {
    const std::string line(80, 'a');
    const WrapCase cases[] = {
        {"Pending", "", 1, 80, 1, 80, 'a'},
        {"NextByteOnNextRow", "x", 2, 2, 2, 1, 'x'},
        {"CrClearsIt", "\rx", 1, 2, 1, 1, 'x'},
        {"LfClearsItAndMovesDown", "\nx", 2, 80, 2, 80, 'x'},
        {"BackspaceWrapsFirst", "\b", 2, 1, 2, 1, ' '},
        {"StillPendingAfterACursorMove", Csi("5;80H") + "q", 6, 2, 6, 1, 'q'},
        {"CursorMoveElsewhereThenByteClears", Csi("5;10H") + "q" + Csi("7;80H") + "r", 7, 80, 7, 80,
         'r'},
        {"SjisLeadInLastColumnMovesFirst", std::string("\rx") + Csi("1;80H") + "\x82\xa0", 2, 3, 2,
         1, '\x82'},
        {"SjisLeadPendingWrap", "\x88\x9f", 2, 3, 2, 2, '\x9f'},
        {"TrailByteTakesLastColumn", std::string("\r") + Csi("1;79H") + "\x82\xa0", 1, 80, 1, 80,
         '\xa0'},
    };
    for (const auto feed : term_test::kFeeds) {
        for (const WrapCase& c : cases) {
            SCOPED_TRACE(c.name);
            term_test::StartTerminal();
            feed(line);
            feed(c.input);
            EXPECT_EQ(Cursor().row, c.row);
            EXPECT_EQ(Cursor().column, c.column);
            EXPECT_EQ(static_cast<char>(term_test::CellChar(c.checkRow, c.checkColumn)),
                      c.expected);
        }
    }
}

// From UTF-8 a kanji and the wide placeholder of a character code page 932 lacks both take
// two columns and move whole to the next row from the last column; a narrow one takes it, held
// in the cell where it is no single byte. An East Asian Ambiguous character is narrow, as glibc
// counts it, unless the host counts it wide (AmbiguousWide).
TEST(Wrap, Utf8ColumnsAsTheHostCounts) {
    const struct {
        const char* name;
        std::string character;
        uint16_t ambiguousWide;
        int row, column;
        uint8_t first;
        uint32_t held;
    } cases[] = {
        {"Kanji", "\xe6\xbc\xa2", 0, 2, 3, 0x8A, 0},
        {"KanjiWithAmbiguousWide", "\xe6\xbc\xa2", 1, 2, 3, 0x8A, 0},
        {"Emoji", "\xf0\x9f\x98\x80", 0, 2, 3, '?', 0x1F600},
        {"ExtensionB", "\xf0\xa0\xae\x9f", 0, 2, 3, '?', 0x20B9F},
        {"NarrowOutsideCp932", "\xc3\xa9", 0, 1, 80, '?', 0x00E9},
        {"ArrowNarrow", "\xe2\x86\x92", 0, 1, 80, '?', 0x2192},
        {"ArrowWithAmbiguousWide", "\xe2\x86\x92", 1, 2, 3, 0x81, 0},
        {"BoxDrawingNarrow", "\xe2\x94\x80", 0, 1, 80, '?', 0x2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        term_test::StartTerminal(25, 80, kKanjiUtf8);
        term_test::settings.AmbiguousWide = c.ambiguousWide;
        Feed(Csi("1;80H") + c.character);
        EXPECT_EQ(Cursor().row, c.row);
        EXPECT_EQ(Cursor().column, c.column);
        const int column = c.row == 1 ? 80 : 1;
        EXPECT_EQ(term_test::CellChar(c.row, column), c.first);
        EXPECT_EQ(term_test::CellScalar(c.row, column), c.held);
        // The wrap after a held character waits for the next one, as after any byte.
        Feed("z");
        EXPECT_EQ(term_test::CellChar(2, c.row == 1 ? 1 : 3), 'z');
    }
}

// Lines as less shows them from a UTF-8 file: 62 x and ten arrows fill 72 columns of one row
// each, and a rule of 60 box-drawing lines one row.
TEST(Wrap, AmbiguousCharactersKeepLinesOnOneRow) {
    std::string arrows, rule;
    for (int i = 0; i < 10; ++i) arrows += "\xe2\x86\x92";
    for (int i = 0; i < 60; ++i) rule += "\xe2\x94\x80";
    term_test::StartTerminal(25, 80, kKanjiUtf8);
    Feed(std::string(62, 'x') + arrows + "\r\n" + std::string(62, 'x') + arrows + "\r\n" + rule +
         "\r\n");
    EXPECT_EQ(Cursor().row, 4);
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(RowText(row), std::string(62, 'x') + std::string(10, '?'));
        EXPECT_EQ(term_test::CellScalar(row, 72), 0x2192);
    }
    EXPECT_EQ(term_test::CellScalar(3, 60), 0x2500);
    EXPECT_EQ(RowText(4), "");
}

// A double-byte character whose trail byte has a lead byte's value, in every Kanji code: the
// trail stays beside its lead in the last column; a lead arriving in the last column still
// moves to the next row with its trail.
TEST(Wrap, TrailWithALeadByteValueStaysInTheLastColumn) {
    const struct {
        std::string sjis, jis;
    } characters[] = {
        {"\x83\x8c", "%l"}, {"\x88\x9f", "0!"}, {"\x89\xe0", "2b"}, {"\x88\xfc", "0~"}};
    for (const auto& ch : characters) {
        std::string euc = ch.jis;
        for (char& b : euc) b = static_cast<char>(b | 0x80);
        const struct {
            uint16_t code;
            std::string bytes;
        } encodings[] = {
            {kKanjiSjis, ch.sjis}, {kKanjiJis, kJisIn + ch.jis + kJisOut}, {kKanjiEuc, euc}};
        for (const auto& encoded : encodings) {
            SCOPED_TRACE(testing::Message() << "code " << encoded.code << ", trail " << std::hex
                                            << (static_cast<uint8_t>(ch.sjis[1]) + 0));
            for (const auto feed : term_test::kFeeds) {
                term_test::StartTerminal(25, 80, encoded.code);
                feed(std::string(78, 'a') + encoded.bytes + "b");
                EXPECT_EQ(RowText(1), std::string(78, 'a') + ch.sjis);
                EXPECT_EQ(RowText(2), "b");
                term_test::StartTerminal(25, 80, encoded.code);
                feed(std::string(79, 'a') + encoded.bytes + "b");
                EXPECT_EQ(RowText(1), std::string(79, 'a'));
                EXPECT_EQ(RowText(2), ch.sjis + "b");
            }
        }
    }
}

// Japanese text long enough to go to the console in runs, in every Kanji code, on a screen of
// odd width: a kanji whose lead byte would take the last column moves whole to the next row,
// and the session log gets the Shift-JIS the screen was given.
TEST(Wrap, KanjiRunsMoveAKanjiWholeToTheNextRow) {
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd";
    const struct {
        uint16_t code;
        std::string text;
    } encodings[] = {
        {kKanjiSjis, sjis},
        {kKanjiEuc, "\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xca\xb8\xbe\xcf"},
        {kKanjiJis, kJisIn + "F|K\\8l$NJ8>O" + kJisOut},
        {kKanjiUtf8, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0"},
    };
    for (const auto& encoded : encodings) {
        for (const auto feed : term_test::kFeeds) {
            SCOPED_TRACE(testing::Message() << "code " << encoded.code << ", feed "
                                            << (feed == term_test::kFeeds[0] ? "bytes" : "runs"));
            term_test::StartTerminal(25, 9, encoded.code);
            term_test::CaptureLog();
            feed(encoded.text + encoded.text);
            EXPECT_EQ(RowText(1), sjis.substr(0, 8));
            EXPECT_EQ(RowText(2), sjis.substr(8) + sjis.substr(0, 4));
            EXPECT_EQ(RowText(3), sjis.substr(4));
            EXPECT_EQ(Cursor().row, 3);
            EXPECT_EQ(Cursor().column, 9);
            EXPECT_EQ(term_test::Logged(), sjis + sjis);
        }
    }
}

// Characters held in cells among kanji in one run from UTF-8: each in its cell, its
// Shift-JIS in the log; counted wide, the same characters take their double-byte codes.
TEST(Wrap, HeldCharactersAmongKanjiInARun) {
    const std::string text = "\xe6\x97\xa5\xe6\x9c\xac\xce\xb1\xce\xb2\xce\xb3\xe8\xaa\x9e";
    const std::string greek = "\x83\xbf\x83\xc0\x83\xc1";
    for (const auto feed : term_test::kFeeds) {
        term_test::StartTerminal(25, 80, kKanjiUtf8);
        term_test::CaptureLog();
        feed(text);
        EXPECT_EQ(RowText(1), "\x93\xfa\x96\x7b???\x8c\xea");
        for (int column = 5; column <= 7; ++column)
            EXPECT_EQ(term_test::CellScalar(1, column), 0x03B1 + column - 5);
        EXPECT_EQ(term_test::Logged(), "\x93\xfa\x96\x7b" + greek + "\x8c\xea");
        term_test::StartTerminal(25, 80, kKanjiUtf8);
        term_test::settings.AmbiguousWide = 1;
        feed(text);
        EXPECT_EQ(RowText(1), "\x93\xfa\x96\x7b" + greek + "\x8c\xea");
        EXPECT_EQ(term_test::CellScalar(1, 5), 0);
    }
}

TEST(Wrap, OffOverwritesTheLastColumn) {
    for (const auto feed : term_test::kFeeds) {
        term_test::StartTerminal();
        feed(Csi("?7l") + std::string(80, 'a') + "xy");
        EXPECT_EQ(RowText(1), std::string(79, 'a') + "y");
        EXPECT_EQ(Cursor().row, 1);
        EXPECT_EQ(RowText(2), "");
        feed(Csi("?7h") + "z");  // the wrap flag was left alone while off
        EXPECT_EQ(Cursor().row, 1);
    }
}

TEST(Wrap, AtTheRegionBottomScrollsTheRegion) {
    for (const auto feed : term_test::kFeeds) {
        term_test::StartTerminal();
        feed(Csi("2;2H") + "keep" + Csi("3;10r") + Csi("10;1H") + std::string(80, 'b') + "c");
        EXPECT_EQ(RowText(2), " keep");
        EXPECT_EQ(RowText(9), std::string(80, 'b'));
        EXPECT_EQ(RowText(10), "c");
    }
}

// Text longer than several rows, wrapping with the region scrolling, on narrow screens too.
TEST(Wrap, LongRunsOverManyRows) {
    const struct { int rows, cols; } sizes[] = {{25, 80}, {3, 7}, {2, 1}};
    std::string text;
    for (char c = 'A'; c <= 'z'; ++c) text += c;
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.rows << " x " << size.cols);
        std::vector<std::string> rows[2];
        for (int i = 0; i < 2; ++i) {
            term_test::StartTerminal(size.rows, size.cols);
            term_test::CaptureLog();
            term_test::kFeeds[i](text + text + text);
            for (int row = 1; row <= *termLink.lastRow; ++row) rows[i].push_back(RowText(row));
            rows[i].push_back(RowText(Cursor().row));
            rows[i].push_back(term_test::Logged());
        }
        EXPECT_EQ(rows[1], rows[0]);
        EXPECT_EQ(rows[0].back(), text + text + text);
        const size_t cols = static_cast<size_t>(size.cols);
        const std::string all = text + text + text;
        const size_t lastStart = (all.size() - 1) / cols * cols;
        EXPECT_EQ(rows[0][rows[0].size() - 2], all.substr(lastStart));  // the cursor's row
    }
}

// The DEC special graphics (VT100 line drawing) on G0 by ESC ( 0 or on G1 by ESC ) 0 and SO,
// each character held in one cell, in every Kanji code; the letters are letters again after
// ESC ( B, SI, or a Kanji designation.
TEST(LineDrawing, DecSpecialGraphics) {
    const std::u16string box = u"\u250c\u2500\u2510";  // lqk
    const struct {
        const char* name;
        uint16_t kanjiCode;
        std::string input;
        std::u16string row;
    } cases[] = {
        {"G0", kKanjiSjis, "\x1b(0lqk\x1b(Bq", box + u"q"},
        {"G0Utf8", kKanjiUtf8, "\x1b(0lqk\x1b(Bq", box + u"q"},
        {"G0Jis", kKanjiJis, "\x1b(0lqk\x1b(Bq", box + u"q"},
        {"G0Euc", kKanjiEuc, "\x1b(0lqk\x1b(Bq", box + u"q"},
        {"G1ShiftedOut", kKanjiSjis, "\x1b)0a\x0elqk\x0fq", u"a" + box + u"q"},
        {"ShiftOutWithoutG1Graphics", kKanjiSjis, "\x0elqk\x0f", u"lqk"},
        {"G1AsciiAgain", kKanjiSjis, "\x1b)0\x1b)B\x0elqk", u"lqk"},
        {"AsciiAndControlsStay", kKanjiSjis, "\x1b(0AZ^_`~\x1b(B", u"AZ^ \u25c6\u00b7"},
        {"KanjiDesignationEndsIt", kKanjiJis, "\x1b(0x\x1b$B$\"\x1b(Bx", u"\u2502\u3042x"},
        {"WholeSet", kKanjiSjis, "\x1b(0abcdefghijmnoprstuvwyz{|}",
         u"\u2592\u2409\u240c\u240d\u240a\u00b0\u00b1\u2424\u240b\u2518\u2514\u253c\u23ba"
         u"\u23bb\u23bc\u23bd\u251c\u2524\u2534\u252c\u2264\u2265\u03c0\u2260\u00a3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto feed : term_test::kFeeds) {
            term_test::StartTerminal(25, 80, c.kanjiCode);
            feed(c.input);
            std::u16string row;
            for (int column = 1; column <= 80; ++column) {
                const uint32_t held = term_test::CellScalar(1, column);
                const uint8_t ch = term_test::CellChar(1, column);
                // A kanji's two bytes stand for its scalar here, as the screen shows it.
                if (!held && ch == 0x82 && term_test::CellChar(1, column + 1) == 0xA0) {
                    row += u'\u3042';
                    ++column;
                    continue;
                }
                row += held ? static_cast<char16_t>(held) : static_cast<char16_t>(ch);
            }
            row.erase(row.find_last_not_of(u' ') + 1);
            EXPECT_TRUE(row == c.row) << "columns: " << row.size();
        }
    }
}

// A character held in a cell reaches the log as its code page 932 code, or '?' without one.
TEST(SessionLog, GetsHeldCharactersInShiftJis) {
    term_test::StartTerminal(25, 80, kKanjiUtf8);
    term_test::CaptureLog();
    Feed("\xe2\x86\x92\xc3\xa9\x1b(0lq\x1b(Bq");
    EXPECT_EQ(term_test::Logged(), "\x81\xa8?\x84\xa1\x84\x9fq");
}

TEST(SessionLog, GetsWhatTheScreenIsGiven) {
    for (const auto feed : term_test::kFeeds) {
        term_test::StartTerminal(25, 80, kKanjiJis);
        term_test::CaptureLog();
        feed("a\tb" + Csi("1;31m") + std::string("\0\f", 2) + "\x1b]0;t\a" + kJisIn + "$\"" +
             kJisOut + "\r\n");
        feed(Csi("5;20r") + Csi("2;1H") + "\nz");  // an LF outside the region is not logged
        feed(std::string(85, 'w'));
        EXPECT_EQ(term_test::Logged(), "a\tb\x82\xa0\r\nz" + std::string(85, 'w'));
    }
}

}  // namespace
