// The Alt+letter macros over small mivo.cfg files: keys pushed into the BIOS buffer, the bytes
// one turn of the keyboard translation stores, what the screen and the prompt line show.
#include "local/macros.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "local/keyboard.h"
#include "local/local_link.h"
#include "local/local_state.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/console.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "tests/app/screen_lines.h"
#include "tests/local/prompt_keys.h"

namespace {

using local_test::kEnter;
using local_test::kEsc;
using local_test::kPromptRow;
using local_test::kSpace;
using local_test::PromptRowText;

using testing_support::ScreenLines;

constexpr uint8_t kAltA = 0x1E, kAltK = 0x25, kAltX = 0x2D, kAltZ = 0x2C;
constexpr CursorPos kCursor = {5, 10};

uint16_t AltKey(uint8_t scanCode) {
    return static_cast<uint16_t>(scanCode << 8);
}
uint16_t Char(char c) {
    return static_cast<uint8_t>(c);
}

// One file per test process: CTest runs the tests in parallel.
std::string ConfigFile() {
    return testing::TempDir() + "mivo_macros_test." + std::to_string(getpid()) + ".cfg";
}

void UsePath(const std::string& path) {
    ASSERT_LT(path.size(), sizeof localState.ConfigPath);
    std::strcpy(localState.ConfigPath, path.c_str());
}

void WriteConfig(const std::string& text) {
    std::ofstream(ConfigFile(), std::ios::binary) << text;
    UsePath(ConfigFile());
}

// Keys handed out one group at each wait for a key, with the prompt row seen at that wait.
std::vector<std::vector<uint16_t>> waitKeys;
std::vector<std::string> rowsAtWait;

void NextKeys() {
    rowsAtWait.push_back(PromptRowText());
    if (waitKeys.empty()) return;
    for (uint16_t key : waitKeys.front()) pc::PushKey(key);
    waitKeys.erase(waitKeys.begin());
}

class Macros : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless(25, 80);
        termState.Reset();
        localState.Reset();
        localLink.Reset();
        ShiftStatusSet(1);
        VideoSetCursor(kCursor);
        VideoSetCursorShape(kCursorShown);
        waitKeys.clear();
        rowsAtWait.clear();
        pc::SetKeyWaitHook(NextKeys);
    }
    void TearDown() override {
        pc::SetKeyWaitHook(nullptr);
        termLink.Reset();
        std::remove(ConfigFile().c_str());
    }
    // One turn of the keyboard step over the keys given: the bytes stored, or "EXIT".
    std::string Turn(const std::vector<uint16_t>& keys) {
        for (uint16_t key : keys) EXPECT_TRUE(pc::PushKey(key));
        const int16_t count = TranslateKeys(buffer.data(), kKeyLimit);
        if (count < 0) return "EXIT";
        return std::string(reinterpret_cast<const char*>(buffer.data()), count);
    }
    std::string Press(uint8_t scanCode) { return Turn({AltKey(scanCode)}); }
    // Exactly the size the session loop gives, on the heap, so that ASan sees an overrun.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kKeyBufferSize);
};

struct MacroCase {
    const char* name;
    std::string file;
    std::string sent;  // "EXIT": the session ends
};

const MacroCase kMacroCases[] = {
    {"a text", "*Commands\na:ls -l\n", "ls -l"},
    {"an upper-case letter and a trailing \\r", "*Commands\nA:ls -l\\r\n", "ls -l\r\n"},
    {"DOS line ends", "*Commands\r\na:ls\r\n", "ls"},
    {"leading blanks dropped, inner and trailing kept, tabs made blanks",
     "*Commands\na: \t echo \tx  \n", "echo  x  "},
    {"$exit", "*Commands\na:$exit\n", "EXIT"},
    {"$EXIT", "*Commands\na:$EXIT\n", "EXIT"},
    {"$EXIT with a trailing blank is a text", "*Commands\na:$EXIT \n", "$EXIT "},
    {"\\E is ESC", "*Commands\na:\\E[0m\n", "\x1b[0m"},
    {"\\e, \\n, \\R and \\t are kept", "*Commands\na:\\e\\n\\R\\t\n", "\\e\\n\\R\\t"},
    {"two backslashes send one", "*Commands\na:a\\\\b\\\\E\n", "a\\b\\E"},
    {"a trailing backslash", "*Commands\na:dir\\\n", "dir\\"},
    {"an empty binding", "*Commands\na:\n", ""},
    {"the first of two lines wins", "*Commands\na:first\na:second\n", "first"},
    {"a line before the section", "a:before\n*Commands\nb:other\n", ""},
    {"a line after the next header", "*Commands\nb:other\n*Hosts\na:after\n", ""},
    {"a reopened section is not searched", "*Commands\n*Hosts\n*Commands\na:late\n", ""},
    {"a second header inside the section", "*Commands\n*COMMANDS here\na:found\n", "found"},
    {"comments, a blank first column and other forms are skipped",
     "*commands\n;a:no\n#a:no\n a:no\na :no\naa:no\na;no\na:yes\n", "yes"},
    {"a text cut to 80 characters", "*Commands\na:" + std::string(90, 'y') + "\n",
     std::string(80, 'y')},
    {"no section", "Kanji=SJIS\na:ls\n", ""},
};

TEST_F(Macros, BindingsOfAltA) {
    for (const MacroCase& c : kMacroCases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.file);
        EXPECT_EQ(Press(kAltA), c.sent);
        EXPECT_TRUE(ScreenLines().empty());  // nothing shown, no prompt waited for a key
        EXPECT_TRUE(rowsAtWait.empty());
    }
}

// The leave keys are exactly the presses that end the session, and finding them shows nothing.
TEST_F(Macros, LeaveKeysAreTheKeysBoundToExit) {
    for (const MacroCase& c : kMacroCases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.file);
        EXPECT_EQ(IsLeaveKey(AltKey(kAltA)), c.sent == "EXIT");
    }
    WriteConfig("*Commands\nx:$EXIT\nq:$exit\na:\x01\n");
    EXPECT_TRUE(IsLeaveKey(AltKey(kAltX)));
    EXPECT_TRUE(IsLeaveKey(AltKey(0x10)));    // Alt+Q: several leave keys
    EXPECT_FALSE(IsLeaveKey(AltKey(kAltA)));  // refused, and no message waits
    EXPECT_FALSE(IsLeaveKey(0x2D78));         // the x key without Alt
    UsePath(ConfigFile() + ".missing");
    EXPECT_FALSE(IsLeaveKey(AltKey(kAltX)));
    EXPECT_TRUE(ScreenLines().empty());
    EXPECT_TRUE(rowsAtWait.empty());
}

// A leave key ends every local command's prompt, and with it the session; nothing the prompt
// was asking for is done.
TEST_F(Macros, ALeaveKeyInAnyPromptEndsTheSession) {
    const struct {
        const char* name;
        const char* binding;
        std::vector<std::vector<uint16_t>> keys;
        size_t waits;
    } cases[] = {
        {"the Kanji menu", "$KANJI", {{kSpace}, {AltKey(kAltX)}}, 2},
        {"the line delimiter menu", "$LINEDELIM", {{AltKey(kAltX)}}, 1},
        {"the record menu", "$RECORD", {{kSpace}, {AltKey(kAltX)}}, 2},
        {"the log file's name", "$RECORD", {{kSpace}, {kEnter}, {AltKey(kAltX)}}, 3},
        {"the file send's name", "$SEND", {{Char('f'), AltKey(kAltX)}}, 1},
        {"the refused binding's message", "\x7f", {{AltKey(kAltX)}}, 1},
        {"a leave key typed ahead", "$KANJI", {{kSpace, AltKey(kAltX), kEnter}}, 1},
    };
    termLink.isLeaveKey = IsLeaveKey;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        termState.LeaveRequested = 0;
        pc::ClearKeys();
        WriteConfig(std::string("*Commands\nx:$EXIT\na:") + c.binding + "\n");
        *localLink.kanjiCode = kanji::kSjis;
        *localLink.lineDelimiter = kDelimCrLf;
        rowsAtWait.clear();
        waitKeys = c.keys;
        EXPECT_EQ(Press(kAltA), "EXIT");
        EXPECT_EQ(rowsAtWait.size(), c.waits);
        EXPECT_EQ(*localLink.kanjiCode, kanji::kSjis);
        EXPECT_EQ(*localLink.lineDelimiter, kDelimCrLf);
        EXPECT_EQ(localState.sessionLog.recording, 0);
        EXPECT_EQ(PromptRowText(), "");
        EXPECT_EQ(Turn({}), "EXIT");  // and every turn after it
    }
}

// $DOS and "!" run the DOS shell: a fake sh first on PATH (COMSPEC unset) records the words it
// was started with; nothing is sent, and the screen is back as it was.
TEST_F(Macros, ShellBindingsRunTheShell) {
    const struct {
        const char* name;
        const char* binding;
        const char* words;  // as the shell got them: their count, ":" and the words
    } cases[] = {
        {"$DOS: the interactive shell", "$dos", "0:"},
        {"a DOS command line", "!dir /w", "2:-c dir /w"},
        {"a lone !: the interactive shell", "!", "0:"},
    };
    char folder[] = "/tmp/mivo-macros-shell-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path dir = folder;
    const std::filesystem::path words = dir / "words";
    std::ofstream(dir / "sh") << "#!/bin/sh\nprintf '%s:%s' \"$#\" \"$*\" > " << words.string()
                              << "\n";
    std::filesystem::permissions(dir / "sh", std::filesystem::perms::owner_all);
    const std::string savedPath = std::getenv("PATH");
    setenv("PATH", (dir.string() + ":" + savedPath).c_str(), 1);
    unsetenv("COMSPEC");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(words);
        WriteConfig(std::string("*Commands\na:") + c.binding + "\n");
        EXPECT_EQ(Press(kAltA), "");
        std::ifstream in(words);
        ASSERT_TRUE(in.is_open()) << "the shell did not run";
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.words);
        EXPECT_TRUE(ScreenLines().empty());
        EXPECT_TRUE(rowsAtWait.empty());
    }
    setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::remove_all(dir);
}

// $SEND opens the file send's name prompt; Esc there sends nothing.
TEST_F(Macros, SendAsksForAFileName) {
    WriteConfig("*Commands\na:$SEND\n");
    waitKeys = {{kEsc}};
    EXPECT_EQ(Press(kAltA), "");
    EXPECT_EQ(rowsAtWait, std::vector<std::string>{" File name  >"});
    EXPECT_TRUE(ScreenLines().empty());
}

TEST_F(Macros, TheTwentySixLettersByScanCode) {
    std::string file = "*Commands\n";
    for (char letter = 'a'; letter <= 'z'; ++letter)
        file += std::string(1, letter) + ":" + letter + "\n";
    WriteConfig(file);
    const std::pair<uint8_t, const char*> rows[] = {
        {0x10, "qwertyuiop"}, {0x1E, "asdfghjkl"}, {0x2C, "zxcvbnm"}};
    std::string seen;
    for (const auto& [first, letters] : rows) {
        for (size_t i = 0; i < std::strlen(letters); ++i) seen += Press(first + i);
    }
    EXPECT_EQ(seen, "qwertyuiopasdfghjklzxcvbnm");
}

TEST_F(Macros, OtherKeysNeverOpenTheFile) {
    UsePath(ConfigFile() + ".missing");
    // Next to the letter runs, F1, Alt+1, Home, Alt+F1.
    for (uint8_t scanCode : {0x0F, 0x1A, 0x1B, 0x27, 0x2B, 0x33, 0x3B, 0x78, 0x47, 0x68}) {
        SCOPED_TRACE(scanCode);
        EXPECT_EQ(Press(scanCode), "");
    }
    EXPECT_TRUE(ScreenLines().empty());
    // A letter does open it, and says so in the terminal area.
    EXPECT_EQ(Press(kAltA), "");
    const std::vector<std::string> lines = ScreenLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "         Can't open " + std::string(localState.ConfigPath));
}

TEST_F(Macros, TheFileIsReadAnewAtEveryPress) {
    WriteConfig("*Commands\na:one\n");
    EXPECT_EQ(Press(kAltA), "one");
    WriteConfig("*Commands\na:two\n");
    EXPECT_EQ(Press(kAltA), "two");
}

struct InvalidCase {
    const char* name;
    std::string text;
};

TEST_F(Macros, ATextOutsidePrintableAsciiIsRefused) {
    const InvalidCase cases[] = {
        {"a control character", "x\x01y"}, {"Kanji", "\x82\xA0"}, {"DEL", "\x7f"}};
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig("*Commands\na:" + c.text + "\n");
        rowsAtWait.clear();
        waitKeys = {{Char('k')}};  // the key that ends the message: consumed, not sent
        VideoSetCursorShape(kCursorShown);
        EXPECT_EQ(Turn({AltKey(kAltA)}), "");
        EXPECT_EQ(rowsAtWait,
                  std::vector<std::string>{" Invalid registerd command. [ Hit any key ]  >"});
        EXPECT_EQ(pc::KeysWaiting(), 0);
        EXPECT_EQ(PromptRowText(), "");
        const CursorPos pos = VideoGetCursor();
        EXPECT_EQ(pos.row, kCursor.row);
        EXPECT_EQ(pos.column, kCursor.column);
        EXPECT_EQ(VideoGetCursorShape(), kCursorShown);
        EXPECT_EQ(ShiftStatusGet(), 1);
    }
}

// With the VT220 key map an Alt+letter without a binding goes out as ESC and the letter; a
// binding, even to nothing, still decides, and a refused one sends nothing.
TEST_F(Macros, Vt220MapSendsAnUnboundLetterAsEscape) {
    static const uint16_t vt220 = kKeyMapVt220;
    localLink.keyMap = &vt220;
    constexpr uint8_t kAltB = 0x30;
    WriteConfig("*Commands\na:ls\nz:\nx:$EXIT\n");
    EXPECT_EQ(Press(kAltA), "ls");
    EXPECT_EQ(Press(kAltB),
              "\x1b"
              "b");
    EXPECT_EQ(Press(kAltZ), "");
    EXPECT_EQ(Press(kAltX), "EXIT");
    WriteConfig("*Commands\na:\x01\n");
    waitKeys = {{Char('k')}};
    EXPECT_EQ(Press(kAltA), "");
    EXPECT_EQ(rowsAtWait.size(), 1u);
    UsePath(ConfigFile() + ".missing");
    EXPECT_EQ(Press(kAltB), "");
    EXPECT_EQ(ScreenLines().size(), 5u);  // "Can't open" where the cursor was
}

TEST_F(Macros, TabsAreNeverRefused) {
    WriteConfig("*Commands\na:x\ty\n");
    EXPECT_EQ(Press(kAltA), "x y");
    EXPECT_TRUE(rowsAtWait.empty());
}

// A key is started while the count is below the limit: typed bytes up to just below it and a
// whole macro text after them must fit the buffer.
TEST_F(Macros, AFullMacroAfterAFullTurnFitsTheBuffer) {
    WriteConfig("*Commands\na:" + std::string(kMacroTextMax, 'm') + "\n");
    std::vector<uint16_t> keys(kKeyLimit - 1, Char('t'));
    keys.push_back(AltKey(kAltA));
    EXPECT_EQ(Turn(keys), std::string(kKeyLimit - 1, 't') + std::string(kMacroTextMax, 'm'));
    // At the limit the macro key waits for the next turn.
    keys.insert(keys.begin(), Char('t'));
    EXPECT_EQ(Turn(keys), std::string(kKeyLimit, 't'));
    EXPECT_EQ(Turn({}), std::string(kMacroTextMax, 'm'));
}

TEST_F(Macros, ATextGoesOutInTheJisShiftStateItFinds) {
    WriteConfig("*Commands\na:ls\n");
    *localLink.kanjiCode = kanji::kJis;
    localState.KanjiSend.JisKanjiIn = 1;
    EXPECT_EQ(Press(kAltA), "ls");  // no Kanji-out before it
    EXPECT_EQ(localState.KanjiSend.JisKanjiIn, 1);
}

TEST_F(Macros, ExitAfterTypedKeysEndsTheTurn) {
    WriteConfig("*Commands\nx:$EXIT\n");
    EXPECT_EQ(Turn({Char('l'), Char('s'), AltKey(kAltX), Char('q')}), "EXIT");
}

struct MenuCase {
    const char* name;
    uint16_t kanjiCode;
    std::vector<std::vector<uint16_t>> keys;
    uint16_t chosen;
    uint16_t jisKanjiIn;  // with a Kanji-in open before the menu
};

TEST_F(Macros, KanjiMenu) {
    const MenuCase cases[] = {
        {"JIS to EUC closes the Kanji-in state", kanji::kJis, {{kSpace}, {kEnter}}, kanji::kEuc, 0},
        {"EUC to UTF-8", kanji::kEuc, {{kSpace}, {kEnter}}, kanji::kUtf8, 0},
        {"UTF-8 to SJIS", kanji::kUtf8, {{kSpace}, {kEnter}}, kanji::kSjis, 0},
        {"JIS to UTF-8 closes the Kanji-in state",
         kanji::kJis,
         {{kSpace}, {kSpace}, {kEnter}},
         kanji::kUtf8,
         0},
        {"Esc keeps JIS and the state", kanji::kJis, {{kSpace}, {kEsc}}, kanji::kJis, 1},
        {"JIS chosen again keeps the state",
         kanji::kJis,
         {{kSpace}, {kSpace}, {kSpace}, {kSpace}, {kEnter}},
         kanji::kJis,
         1},
    };
    WriteConfig("*Commands\nk:$Kanji\n");
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        *localLink.kanjiCode = c.kanjiCode;
        localState.KanjiSend.JisKanjiIn = 1;
        waitKeys = c.keys;
        EXPECT_EQ(Press(kAltK), "");
        EXPECT_EQ(*localLink.kanjiCode, c.chosen);
        EXPECT_EQ(localState.KanjiSend.JisKanjiIn, c.jisKanjiIn);
    }
    EXPECT_EQ(PromptRowText(), "");
}

TEST_F(Macros, LineDelimiterMenu) {
    WriteConfig("*Commands\nz:$LINEDELIM\n");
    waitKeys = {{kSpace}, {kSpace}, {kEnter}};
    EXPECT_EQ(Press(kAltZ), "");
    EXPECT_EQ(*localLink.lineDelimiter, 2);  // CRLF, CR, LF
    EXPECT_EQ(rowsAtWait.front(), " Line delimiter  > CRLF");
}

TEST_F(Macros, RecordMenu) {
    WriteConfig("*Commands\na:$Record\n");
    waitKeys = {{kSpace}, {kEnter}, {kEsc}};  // ON, then Esc at the name
    EXPECT_EQ(Press(kAltA), "");
    EXPECT_EQ(localState.sessionLog.recording, 0);
    ASSERT_EQ(rowsAtWait.size(), 3u);
    EXPECT_EQ(rowsAtWait[0], " Record session  > OFF");
    EXPECT_EQ(rowsAtWait[2].rfind(" LogFile name  > ", 0), 0u);
    EXPECT_EQ(PromptRowText(), "");
}

// The escape key's command line, opened by Ctrl+] as EscapeKey=^] sets it: the key after it
// decides, and the line is blank again with the cursor where it was.
constexpr uint16_t kCtrlBracket = 0x1B1D;
const std::string kEscapeLine =
    " Mivo: a letter runs its macro, q leaves, ^] sends ^], Esc returns  >";

TEST_F(Macros, TheEscapeKeysCommandLine) {
    const struct {
        const char* name;
        const char* bindings;
        std::vector<std::vector<uint16_t>> keys;  // the groups typed at its waits
        std::string sent;                         // "EXIT": the session ends
        std::vector<std::string> rows;            // the prompt row at each wait
    } cases[] = {
        {"a letter runs its macro", "k:ls\\r\n", {{Char('k')}}, "ls\r\n", {kEscapeLine}},
        {"a capital letter too", "k:ls\n", {{Char('K')}}, "ls", {kEscapeLine}},
        {"a letter bound to $EXIT leaves", "x:$EXIT\n", {{Char('x')}}, "EXIT", {kEscapeLine}},
        {"a letter without a macro says so until a key",
         "k:ls\n",
         {{Char('b')}, {Char('k')}},
         "",
         {kEscapeLine, " No macro for b. [ Hit any key ]  >"}},
        {"a letter with a menu opens it",
         "k:$KANJI\n",
         {{Char('k')}, {kEsc}},
         "",
         {kEscapeLine, " Kanji mode  > SJIS"}},
        {"q leaves, whatever it is bound to", "q:quit\n", {{Char('q')}}, "EXIT", {kEscapeLine}},
        {"Q leaves", "", {{Char('Q')}}, "EXIT", {kEscapeLine}},
        {"the escape key again is sent", "", {{kCtrlBracket}}, "\x1d", {kEscapeLine}},
        {"Esc goes back", "k:ls\n", {{kEsc}}, "", {kEscapeLine}},
        {"Enter goes back", "k:ls\n", {{kEnter}}, "", {kEscapeLine}},
        {"other keys are ignored",
         "",
         {{Char('1'), 0x4800, kSpace, kCtrlBracket}},
         "\x1d",
         {kEscapeLine}},
        {"a double-byte character is dropped whole",
         "a:wrong\n",
         {{0x0083, Char('A'), kEsc}},
         "",
         {kEscapeLine}},
        {"the leave key leaves", "x:$EXIT\n", {{AltKey(kAltX)}}, "EXIT", {kEscapeLine}},
    };
    static const uint16_t escapeKey = 0x1D;
    localLink.escapeKey = &escapeKey;
    termLink.isLeaveKey = IsLeaveKey;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        termState.LeaveRequested = 0;
        WriteConfig(std::string("*Commands\n") + c.bindings);
        rowsAtWait.clear();
        waitKeys = c.keys;
        VideoSetCursorShape(kCursorShown);
        EXPECT_EQ(Turn({kCtrlBracket}), c.sent);
        EXPECT_EQ(rowsAtWait, c.rows);
        EXPECT_EQ(pc::KeysWaiting(), 0);
        EXPECT_EQ(PromptRowText(), "");
        EXPECT_EQ(VideoGetCursor().row, kCursor.row);
        EXPECT_EQ(VideoGetCursor().column, kCursor.column);
        EXPECT_EQ(VideoGetCursorShape(), kCursorShown);
        EXPECT_EQ(ShiftStatusGet(), 1);
    }
}

// The keys typed around it go out in order; the one sent by pressing it twice closes an open
// Kanji-in first, as any typed control character does.
TEST_F(Macros, TheEscapeKeyAmongTypedKeys) {
    static const uint16_t escapeKey = 0x1D;
    localLink.escapeKey = &escapeKey;
    WriteConfig("*Commands\nk:ls\n");
    EXPECT_EQ(Turn({Char('a'), kCtrlBracket, Char('k'), Char('b')}), "alsb");
    *localLink.kanjiCode = kanji::kJis;
    localState.KanjiSend.JisKanjiIn = 1;
    EXPECT_EQ(Turn({kCtrlBracket, kCtrlBracket}), "\x1b(J\x1d");
    EXPECT_TRUE(ScreenLines().empty());
}

// Without EscapeKey the key is a control character like any other.
TEST_F(Macros, WithoutAnEscapeKeyCtrlBracketIsSent) {
    WriteConfig("*Commands\nk:ls\n");
    EXPECT_EQ(Turn({kCtrlBracket, Char('k')}), "\x1dk");
    EXPECT_TRUE(rowsAtWait.empty());
}

}  // namespace
