// The prompt line and the mode menus on a headless PC: keys come from a script, one group of
// keystrokes each time a read finds the keyboard buffer empty, and the prompt row is captured
// at each of those waits.
#include "local/prompt.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "local/local_link.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/console.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "tests/local/prompt_keys.h"

namespace {

using namespace local_test;

// The inner cast keeps the high byte, where the scan code goes, at zero. With a signed char, 83h
// would otherwise widen to FF83h instead of 0083h.
uint16_t Char(char c) {
    return static_cast<uint16_t>(static_cast<uint8_t>(c));
}

// The leave key of these tests.
constexpr uint16_t kAltX = 0x2D00;
bool IsAltX(uint16_t key) {
    return key == kAltX;
}

class Prompt : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless(25, 80);
        termState.Reset();
        termState.consoleState.cursorShape = kStartupShape;
        localLink.Reset();
        termLink.Reset();
        termLink.isLeaveKey = IsAltX;
        ShiftStatusSet(1);
        VideoSetCursor({5, 10});
        VideoSetCursorShape(kCursorShown);
        Keys().Clear();
        pc::SetKeyWaitHook(NextKeys);
    }
    void TearDown() override {
        termLink.Reset();
        // After every prompt: the row blank, the cursor where it was with the terminal's shape,
        // the status line back on.
        EXPECT_EQ(PromptRowText(), "");
        const CursorPos pos = VideoGetCursor();
        EXPECT_EQ(pos.row, 5);
        EXPECT_EQ(pos.column, 10);
        EXPECT_EQ(VideoGetCursorShape(), kCursorShown);
        EXPECT_EQ(ShiftStatusGet(), 1);
        pc::SetKeyWaitHook(nullptr);
    }
};

TEST_F(Prompt, KanjiModeMenuCyclesAndStores) {
    *localLink.kanjiCode = 2;  // EUC
    // NextKeys captures the row before it pushes a group, so the first row shows the code found
    // and each later one the effect of the group before. Three Spaces go 2, 3, 0, 1: the choice
    // wraps from UTF-8 to SJIS.
    Script({{kSpace}, {kSpace}, {kSpace}, {kEnter}});
    ChooseKanjiCode();
    EXPECT_EQ(*localLink.kanjiCode, 1);
    const std::vector<std::string> rows = {" Kanji mode  > EUC", " Kanji mode  > UTF-8",
                                           " Kanji mode  > SJIS", " Kanji mode  > JIS"};
    EXPECT_EQ(Keys().rowsSeen, rows);
    EXPECT_EQ(Keys().shapesSeen.front(), kCursorHidden);
}

TEST_F(Prompt, KanjiModeRowAttributes) {
    *localLink.kanjiCode = 2;
    // Stands in for the script's hook: attributes and status line have to be looked at while the
    // menu waits, since both are restored by the time it returns. The hook must push Enter itself
    // or the menu would get no key.
    pc::SetKeyWaitHook([] {
        // The title in F0h, everything after it in the cleared row's 07h.
        for (int c = 1; c <= 12; ++c) EXPECT_EQ(pc::screen.At(kPromptRow - 1, c - 1).attr, 0xF0);
        for (int c = 13; c <= 80; ++c) EXPECT_EQ(pc::screen.At(kPromptRow - 1, c - 1).attr, 0x07);
        EXPECT_EQ(ShiftStatusGet(), 0);  // the status line is off while the prompt shows
        pc::PushKey(kEnter);
    });
    ChooseKanjiCode();
    EXPECT_EQ(*localLink.kanjiCode, 2);
}

TEST_F(Prompt, EscKeepsTheCodeAfterAnyNumberOfSpaces) {
    *localLink.kanjiCode = 2;
    Script({{kSpace}, {kSpace}, {kSpace}, {kSpace}, {kEsc}});
    ChooseKanjiCode();
    EXPECT_EQ(*localLink.kanjiCode, 2);
}

// A leave key keeps the code as Esc does; while leaving, no prompt waits for a key.
TEST_F(Prompt, ALeaveKeyEndsTheMenuAndEveryPromptAfterIt) {
    *localLink.kanjiCode = 2;
    Script({{kSpace}, {kAltX, kEnter}});
    ChooseKanjiCode();
    EXPECT_EQ(*localLink.kanjiCode, 2);
    EXPECT_TRUE(LeaveRequested());
    ChooseLineDelimiter();
    ShowMessageAndWait(" Not enough memory.");
    ClearPromptLine();
    char buffer[61] = "";
    EXPECT_EQ(ReadLine(buffer, 60, false), kInputCancelled);
    ClearPromptLine();
    VideoSetCursor({5, 10});
    EXPECT_EQ(Keys().rowsSeen.size(), 2u);  // the two waits of the Kanji menu
    EXPECT_EQ(pc::KeysWaiting(), 1);        // the Enter behind the leave key
}

TEST_F(Prompt, LineDelimiterMenuIgnoresOtherKeys) {
    // The x and the Backspace change nothing, so the two Spaces alone move the choice 0, 1, 2. A
    // Backspace that stepped back would leave it at CR.
    Script({{Char('x')}, {kSpace}, {kBackspace}, {kSpace}, {kEnter}});
    ChooseLineDelimiter();
    EXPECT_EQ(*localLink.lineDelimiter, 2);  // CRLF, CR, LF
    EXPECT_EQ(Keys().rowsSeen.back(), " Line delimiter  > LF");
}

// One edit of a line: the keys go in group by group, then the return value and the buffer are
// compared. The result is the length of the text, or kInputCancelled with an empty buffer.
struct ReadLineCase {
    const char* name;
    // Counts characters without the closing NUL: the test's 61-byte buffer takes a limit of 60.
    int limit;
    const char* proposed;  // null: nothing proposed
    // Keys in one group are queued together, so the later ones are already waiting when the first
    // is read; keys in separate groups arrive one wait apart. The cases about quick keys depend on
    // this difference.
    std::vector<std::vector<uint16_t>> keys;
    int result;
    std::string text;
};

std::vector<uint16_t> Typed(const std::string& text) {
    std::vector<uint16_t> keys;
    for (char c : text) keys.push_back(Char(c));
    return keys;
}

const ReadLineCase kReadLineCases[] = {
    {"typed text", 60, nullptr, {Typed("log.txt"), {kEnter}}, 7, "log.txt"},
    {"full line ignores the rest, and the key behind an ignored one is read",
     5,
     nullptr,
     {Typed("abcde"), {Char('f'), kBackspace}, {Char('h')}, {kEnter}},
     5,
     "abcdh"},
    {"quick Backspaces each remove one",
     60,
     "abcdefghijkl",
     {std::vector<uint16_t>(10, kBackspace), {kEnter}},
     2,
     "ab"},
    {"the key typed right after a Backspace is kept",
     60,
     "abc",
     {{kBackspace, Char('x')}, {kEnter}},
     3,
     "abx"},
    {"proposed text edited from its end",
     60,
     "file.txt",
     {{kBackspace}, {kBackspace}, {kBackspace}, Typed("csv"), {kEnter}},
     8,
     "file.csv"},
    {"Backspace at length 0 does nothing",
     60,
     nullptr,
     {{kBackspace}, {Char('a')}, {kEnter}},
     1,
     "a"},
    {"Enter on an empty line cancels", 60, nullptr, {{kEnter}}, kInputCancelled, ""},
    {"Esc empties and cancels", 60, "proposed", {Typed("xy"), {kEsc}}, kInputCancelled, ""},
    {"a leave key empties and cancels",
     60,
     "proposed",
     {Typed("xy"), {kAltX}},
     kInputCancelled,
     ""},
    // Shift-JIS 83h 41h (katakana A): its trail byte is a printable "A".
    {"a double-byte character is dropped whole",
     60,
     nullptr,
     {{0x0083, 0x0041}, {Char('a')}, {kEnter}},
     1,
     "a"},
    {"control and extended keys are ignored, and the keys behind them read",
     60,
     nullptr,
     {{0x2E03, Char('a')}, {0x4800, Char('b')}, {0x48E0, Char('c')}, {kEnter}},
     3,
     "abc"},
};

TEST_F(Prompt, ReadLine) {
    for (const ReadLineCase& c : kReadLineCases) {
        SCOPED_TRACE(c.name);
        termState.LeaveRequested = 0;  // each case a session of its own
        Keys().groups.assign(c.keys.begin(), c.keys.end());
        Keys().shapesSeen.clear();
        char buffer[61] = "old text";
        if (c.proposed) std::snprintf(buffer, sizeof buffer, "%s", c.proposed);
        int result;
        {
            PromptFrame frame(" File name ", PromptFrame::Input::kText);
            result = ReadLine(buffer, c.limit, c.proposed != nullptr);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(buffer), c.text);
        EXPECT_EQ(Keys().shapesSeen.front(), kStartupShape);  // text input shows the start-up shape
        EXPECT_EQ(PromptRowText(), "");
    }
}

TEST_F(Prompt, ReadLineShowsWhatIsTyped) {
    Script({Typed("ab"), {kBackspace}, {kEnter}});
    char buffer[61] = "";
    {
        PromptFrame frame(" File name ", PromptFrame::Input::kText);
        ReadLine(buffer, 60, false);
    }
    // No row shows a alone before ab, as both keys come in one group. The first row ends at the >
    // because PromptRowText drops trailing blanks.
    const std::vector<std::string> rows = {" File name  >", " File name  > ab", " File name  > a"};
    EXPECT_EQ(Keys().rowsSeen, rows);
}

// The prompt line in windows of 80, 60 and 40 columns: texts wider than the row are clipped,
// the typed text scrolls within the field, and nothing scrolls the terminal rows above.
class NarrowPrompt : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        columns_ = static_cast<uint16_t>(GetParam());
        pc::BootHeadless(25, columns_);
        termState.Reset();
        termState.consoleState.cursorShape = kStartupShape;
        localLink.Reset();
        // Points into the fixture, which therefore has to outlive any prompt code that reads the
        // width.
        localLink.columns = &columns_;
        // Each row starts one letter after the row above it, so a scroll by a single line changes
        // the text: the B of the second row would land on the A of the first.
        for (int row = 0; row < 24; ++row) {
            for (int col = 0; col < columns_; ++col)
                pc::screen.At(row, col).ch = static_cast<uint8_t>('A' + (row + col) % 26);
        }
        terminalRows_ = TerminalRows();
        VideoSetCursor({5, 10});
        Keys().Clear();
        pc::SetKeyWaitHook(NextKeys);
    }
    void TearDown() override {
        EXPECT_EQ(TerminalRows(), terminalRows_);
        EXPECT_EQ(PromptRowText(), "");
        EXPECT_EQ(VideoGetCursor().row, 5);
        EXPECT_EQ(VideoGetCursor().column, 10);
        pc::SetKeyWaitHook(nullptr);
    }
    // The characters of rows 1 to 24, without their attributes; the prompt row is left out because
    // it is meant to change.
    static std::string TerminalRows() {
        std::string text;
        for (int row = 0; row < 24; ++row) {
            for (int col = 0; col < pc::screen.cols; ++col)
                text += static_cast<char>(pc::screen.At(row, col).ch);
        }
        return text;
    }
    // At every wait for a key: the cursor on the prompt row, within the row.
    static void ExpectCursorsOnTheRow(const std::vector<CursorPos>& cursors) {
        for (const CursorPos& pos : cursors) {
            EXPECT_EQ(pos.row, kPromptRow);
            EXPECT_LE(pos.column, pc::screen.cols);
        }
    }
    std::string Clipped(const std::string& text) const { return text.substr(0, columns_); }

    uint16_t columns_ = 80;
    std::string terminalRows_;
};

std::vector<CursorPos> cursorsSeen;

// Records the cursor at the same wait as NextKeys records the row, so one index fits both lists as
// long as both start empty.
void NextKeysAndCursor() {
    cursorsSeen.push_back(VideoGetCursor());
    NextKeys();
}

TEST_P(NarrowPrompt, LongMessageIsClipped) {
    // A name of 60 characters makes a message of 11 + 60 + 19 = 90, wider than the widest window
    // tested.
    const std::string name = "/" + std::string(59, 'n');
    Script({{Char('q')}});
    {
        PromptFrame frame(" File send ", PromptFrame::Input::kMenu);
        ShowMessageAndWait(("Can't open " + name).c_str());
    }
    EXPECT_EQ(Keys().rowsSeen,
              std::vector<std::string>{Clipped("Can't open " + name + " [ Hit any key ]  >")});
}

TEST_P(NarrowPrompt, TypedTextScrollsWithinTheField) {
    const std::string typed =
        "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*";
    std::vector<std::vector<uint16_t>> groups;
    // One group per character gives a captured row for each length: rows.at(n) is the row after n
    // characters.
    for (char c : typed) groups.push_back({Char(c)});
    groups.push_back({kBackspace});
    groups.push_back({kEnter});
    Keys().groups.assign(groups.begin(), groups.end());
    cursorsSeen.clear();
    pc::SetKeyWaitHook(NextKeysAndCursor);
    char buffer[101] = "";
    int result;
    {
        PromptFrame frame(" File name ", PromptFrame::Input::kText);
        result = ReadLine(buffer, 100, false);
    }
    // 70 characters typed, less one for the Backspace. The buffer keeps the whole text though the
    // row shows just its end.
    EXPECT_EQ(result, 69);
    EXPECT_EQ(std::string(buffer), typed.substr(0, 69));
    ExpectCursorsOnTheRow(cursorsSeen);
    // Past the row's end the field after " File name  > " shows the end of the text, and the
    // cursor after it is in the last column; a Backspace brings one more character back.
    const size_t field = columns_ - 14u;
    const std::vector<std::string>& rows = Keys().rowsSeen;
    // At 80 columns the field is 66 wide and shows 65 characters, the last cell being the
    // cursor's: characters 5 to 69 of the text counted from 0, then 4 to 68 after the Backspace.
    EXPECT_EQ(rows.at(typed.size()), " File name  > " + typed.substr(typed.size() + 1 - field));
    EXPECT_EQ(rows.at(typed.size() + 1),
              " File name  > " + typed.substr(typed.size() - field, field - 1));
    EXPECT_EQ(cursorsSeen.at(typed.size()).column, columns_);
}

TEST_P(NarrowPrompt, LongProposalShowsItsEnd) {
    const std::string proposal = "/home/user/" + std::string(90, 'd') + "/250321.log";
    Script({{kEnter}});
    cursorsSeen.clear();
    pc::SetKeyWaitHook(NextKeysAndCursor);
    char buffer[129];
    std::snprintf(buffer, sizeof buffer, "%s", proposal.c_str());
    {
        PromptFrame frame(" LogFile name ", PromptFrame::Input::kText);
        // Enter alone accepts the proposal at its full 112 characters, including the part scrolled
        // out of view.
        EXPECT_EQ(ReadLine(buffer, 128, true), static_cast<int>(proposal.size()));
    }
    EXPECT_EQ(std::string(buffer), proposal);
    ExpectCursorsOnTheRow(cursorsSeen);
    const std::string row = Keys().rowsSeen.at(0);
    EXPECT_EQ(row.size(), columns_ - 1u);  // the last column holds the cursor
    EXPECT_EQ(row.substr(0, 17), " LogFile name  > ");
    // The title and its > take 17 columns, so 62 characters of the proposal's end show at 80
    // columns and 22 at 40.
    EXPECT_EQ(row.substr(17), proposal.substr(proposal.size() - (row.size() - 17)));
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowPrompt, ::testing::Values(80, 60, 40));

TEST_F(Prompt, MessageWaitsForOneKeyThatIsConsumed) {
    Script({{Char('q')}});
    ShowMessageAndWait(" Invalid registerd command.");
    EXPECT_EQ(Keys().rowsSeen.front(), " Invalid registerd command. [ Hit any key ]  >");
    EXPECT_EQ(pc::KeysWaiting(), 0);
    // There is no PromptFrame here to undo the message, so the row and the cursor are put back by
    // hand for the checks in TearDown.
    ClearPromptLine();
    VideoSetCursor({5, 10});
}

}  // namespace
