// Typed keys at the wire: what the real terminal sends, through the key decoder, the keyboard
// translation and the session loop's line-end filter, to the bytes written to the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/session_config.h"
#include "app/session_loop.h"
#include "app/telnet.h"
#include "local/keyboard.h"
#include "local/local_state.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/interpreter.h"
#include "term/terminal_state.h"
#include "tests/support/recording_transport.h"
#include "tty/keys.h"

namespace {

class TypedKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        appState.Reset();
        termState.Reset();
        localState.Reset();
        LinkLowerLayers();
        testing_support::FailWrites(false);
    }
    // Decodes what the terminal sends in one read and hands it to the host in one turn.
    void Type(const std::string& typed) {
        testing_support::ClearSent();
        tty::KeyDecoder decoder;
        std::vector<tty::Keystroke> keys;
        decoder.Feed(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), keys);
        for (const tty::Keystroke& k : keys) ASSERT_TRUE(pc::PushKey(k.key, k.flags, k.scalar));
        const int16_t count = TranslateKeys(buffer, kKeyLimit);
        ASSERT_GE(count, 0);
        EXPECT_TRUE(SendTypedBytes(buffer, count));
    }
    // The same, giving what reached the host.
    std::string Wire(const std::string& typed) {
        Type(typed);
        return testing_support::Sent();
    }
    uint8_t buffer[kKeyBufferSize] = {};
};

struct WireCase {
    const char* name;
    uint16_t delimiter;
    std::string typed;  // as the terminal sends it, in one read
    std::string wire;
};

const WireCase kWireCases[] = {
    {"Ctrl+J is LF", kDelimCrLf, "\n", "\n"},
    {"Ctrl+J with Delimiter=CR", kDelimCr, "\n", "\n"},
    {"Enter then Ctrl+J with Delimiter=CR", kDelimCr, "\r\n", "\r\n"},
    {"Alt+1 sends nothing", kDelimCrLf,
     "\x1b"
     "1",
     ""},
    {"Alt+comma, Alt+Enter, Alt+Backspace, Alt+Tab, Alt+Space send nothing", kDelimCrLf,
     "\x1b,\x1b\r\x1b\x7f\x1b\t\x1b ", ""},
    {"Esc then j typed within the gap is Alt+J", kDelimCrLf, "\x1bj", ""},
    {"Esc then j pasted", kDelimCrLf, "\x1b[200~\x1bj\x1b[201~", "\x1bj"},
};

TEST_F(TypedKeys, ReachTheWire) {
    for (const WireCase& c : kWireCases) {
        SCOPED_TRACE(c.name);
        appState.sessionConfig.LineDelimiter = c.delimiter;
        appState.LocalEcho = 0;
        EXPECT_EQ(Wire(c.typed), c.wire);
    }
}

// The keys as xterm or tmux send them, with each key map; before the keys the host sends
// fromHost (its modes).
struct MapCase {
    const char* name;
    const char* fromHost;
    const char* typed;
    std::string pc;
    std::string vt220;
};

const MapCase kMapCases[] = {
    {"Backspace, Delete, Insert", "", "\x7f\x1b[3~\x1b[2~", "\b\x7f\x1b[2~", "\x7f\x1b[3~\x1b[2~"},
    {"Home and End in xterm's and tmux's forms", "", "\x1b[H\x1b[F\x1b[1~\x1b[4~", "",
     "\x1b[H\x1b[F\x1b[H\x1b[F"},
    {"arrows, Home, End, PgUp, PgDn in application cursor mode", "\x1b[?1h",
     "\x1b[A\x1bOD\x1b[H\x1b[F\x1b[5~\x1b[6~", "\x1bOA\x1bOD\x1b[5~\x1b[6~",
     "\x1bOA\x1bOD\x1bOH\x1bOF\x1b[5~\x1b[6~"},
    {"F1 to F12, Shift+Tab", "",
     "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"
     "\x1b[Z",
     "",
     "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"
     "\x1b[Z"},
    {"unbound Alt+letter, shifted too; a bound one runs its macro", "",
     "\x1b"
     "b\x1b"
     "B\x1b"
     "f\x1bm",
     "macro",
     "\x1b"
     "b\x1b"
     "B\x1b"
     "fmacro"},
    {"Alt with digits, punctuation, Backspace, Enter, an arrow", "",
     "\x1b"
     "1\x1b<\x1b.\x1b\x7f\x1b\r\x1b[1;3D",
     "",
     "\x1b"
     "1\x1b<\x1b.\x1b\x7f\x1b\r\n\x1b[1;3D"},
    {"cursor, editing and function keys with modifiers reach the host as typed", "",
     "\x1b[1;5D\x1b[1;2A\x1b[1;2B\x1b[1;6C\x1b[1;8H\x1b[1;3F\x1b[5;5~\x1b[6;2~\x1b[2;7~\x1b[3;4~"
     "\x1b[1;2P\x1b[1;5S\x1b[15;3~\x1b[23;2~\x1b[24;6~",
     "\x1b[A\x1b[B\x1b[6~",
     "\x1b[1;5D\x1b[1;2A\x1b[1;2B\x1b[1;6C\x1b[1;8H\x1b[1;3F\x1b[5;5~\x1b[6;2~\x1b[2;7~\x1b[3;4~"
     "\x1b[1;2P\x1b[1;5S\x1b[15;3~\x1b[23;2~\x1b[24;6~"},
    {"modified keys in application cursor mode", "\x1b[?1h", "\x1b[1;5D\x1b[1;2H\x1b[1;2A",
     "\x1bOA", "\x1b[1;5D\x1b[1;2H\x1b[1;2A"},
    {"keypad in application keypad mode", "\x1b=", "\x1bOq\x1bOM", "1\r\n", "\x1bOq\x1bOM"},
    {"keypad after ESC >", "\x1b=\x1b>", "\x1bOq\x1bOM", "1\r\n", "1\r\n"},
    {"a reset ends the application modes",
     "\x1b[?1h\x1b=\x1b"
     "c",
     "\x1b[A\x1bOq", "\x1b[A1", "\x1b[A1"},
};

TEST_F(TypedKeys, KeyMapsAtTheWire) {
    const std::string config =
        testing::TempDir() + "typed_keys_test." + std::to_string(getpid()) + ".cfg";
    std::ofstream(config) << "*Commands\nm:macro\n";
    std::strcpy(localState.ConfigPath, config.c_str());
    appState.LocalEcho = 0;
    for (const MapCase& c : kMapCases) {
        for (const uint16_t keyMap : {kKeyMapPc, kKeyMapVt220}) {
            SCOPED_TRACE(std::string(c.name) + (keyMap == kKeyMapPc ? ", PC" : ", VT220"));
            termState.Reset();
            appState.sessionConfig.KeyMap = keyMap;
            for (const char* p = c.fromHost; *p; ++p) TermPutByte(static_cast<uint8_t>(*p));
            EXPECT_EQ(Wire(c.typed), keyMap == kKeyMapPc ? c.pc : c.vt220);
        }
    }
}

// What one read of the terminal gives (a function key's whole sequence, a key and Enter) goes
// to the host in one write: a host that reads ESC alone takes it for the Esc key.
TEST_F(TypedKeys, OneReadGoesOutInOneWrite) {
    const struct {
        uint16_t delimiter;
        std::string typed;
        std::string writes;  // separated by "|"
    } cases[] = {
        {kDelimCrLf, "\x1b[21~", "\x1b[21~"},
        {kDelimCrLf, "\x1b[A\x1b[21~", "\x1b[A\x1b[21~"},
        {kDelimCr, "x\x1b[21~\r", "x\x1b[21~\r"},
    };
    appState.LocalEcho = 0;
    appState.sessionConfig.KeyMap = kKeyMapVt220;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        appState.sessionConfig.LineDelimiter = c.delimiter;
        Type(c.typed);
        EXPECT_EQ(testing_support::SentWrites(), c.writes);
    }
}

// A paste reaches the host framed while the host has bracketed paste on, and as typed
// otherwise; an ESC inside it is an ESC, never Alt.
TEST_F(TypedKeys, PasteFramedWhileTheHostAsks) {
    const struct {
        const char* fromHost;
        std::string wire;
    } cases[] = {
        {"", "a\x1bj\r\nb"},
        {"\x1b[?2004h", "\x1b[200~a\x1bj\r\nb\x1b[201~"},
        {"\x1b[?2004h\x1b[?2004l", "a\x1bj\r\nb"},
        {"\x1b[?2004h\x1b"
         "c",
         "a\x1bj\r\nb"},
    };
    appState.LocalEcho = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromHost);
        termState.Reset();
        for (const char* p = c.fromHost; *p; ++p) TermPutByte(static_cast<uint8_t>(*p));
        EXPECT_EQ(Wire("\x1b[200~a\x1bj\rb\x1b[201~"), c.wire);
    }
}

// The mouse as the user's terminal reports it (SGR, which Mivo asks it for) reaches the host in
// the form and by the mode the host set, on the screen's 250 x 24 terminal area; the old form
// holds positions past 223 at 223, its bytes past 7Fh going out as they are in every Kanji code
// (FFh doubled, as Telnet sends it).
TEST_F(TypedKeys, MouseReportsInTheHostsFormAndMode) {
    pc::BootHeadless(25, 250);
    appState.sessionConfig.LastRow = 24;
    appState.sessionConfig.Columns = 250;
    appState.LocalEcho = 0;
    const std::string press = "\x1b[<0;12;5M";
    const std::string release = "\x1b[<0;12;5m";
    const struct {
        const char* name;
        std::string fromHost;
        std::string typed;
        std::string wire;
    } cases[] = {
        {"no mode: nothing", "", press + release + "\x1b[<64;1;1M", ""},
        {"1000, old form", "\x1b[?1000h", press + release, "\x1b[M ,%\x1b[M#,%"},
        {"1000, SGR", "\x1b[?1000h\x1b[?1006h", press + release, press + release},
        {"the wheel, with Shift and Ctrl", "\x1b[?1006;1000h", "\x1b[<84;3;4M", "\x1b[<84;3;4M"},
        {"old form past 223, and bytes past 7Fh", "\x1b[?1000h", "\x1b[<1;250;24M\x1b[<2;100;3M",
         "\x1b[M!\xff\xff"
         "8\x1b[M\"\x84#"},
        {"the prompt line's row goes nowhere", "\x1b[?1006;1000h", "\x1b[<0;5;25M", ""},
        {"1000: no motion", "\x1b[?1006;1000h", "\x1b[<32;5;6M\x1b[<35;5;6M", ""},
        {"1002: motion with a button held only", "\x1b[?1006;1002h", "\x1b[<32;5;6M\x1b[<35;5;7M",
         "\x1b[<32;5;6M"},
        {"1003: all motion", "\x1b[?1006;1003h", "\x1b[<32;5;6M\x1b[<35;5;7M",
         "\x1b[<32;5;6M\x1b[<35;5;7M"},
        {"X10: presses without modifiers", "\x1b[?9h", "\x1b[<16;12;5M" + release, "\x1b[M ,%"},
        {"off again", "\x1b[?1006;1000h\x1b[?1000l", press, ""},
        {"off at a full reset",
         "\x1b[?1006;1000h\x1b"
         "c",
         press, ""},
        {"keys around a report", "\x1b[?1006;1000h", "a" + press + "b", "a" + press + "b"},
    };
    for (const uint16_t code : {kKanjiUtf8, kKanjiSjis}) {
        appState.sessionConfig.KanjiCode = code;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (code == kKanjiUtf8 ? ", UTF-8" : ", Shift-JIS"));
            termState.Reset();
            for (const char ch : c.fromHost) TermPutByte(static_cast<uint8_t>(ch));
            EXPECT_EQ(Wire(c.typed), c.wire);
        }
    }
}

// A report goes out after the Kanji-out that ends a JIS host's Kanji-in, its bytes untouched.
TEST_F(TypedKeys, MouseReportEndsTheKanjiIn) {
    appState.sessionConfig.LastRow = 24;
    appState.sessionConfig.Columns = 80;
    appState.LocalEcho = 0;
    appState.sessionConfig.KanjiCode = kKanjiJis;
    for (const char ch : std::string("\x1b[?1000h")) TermPutByte(static_cast<uint8_t>(ch));
    EXPECT_EQ(Wire("漢\x1b[<0;12;5M"), "\x1b$B4A\x1b(J\x1b[M ,%");
}

// Typed text by the host's Kanji code: a UTF-8 host gets each character as typed, NUL and the
// JIS symbols whose code page 932 forms stand for others included; the other codes get the
// code page 932 forms. The local echo shows what the screen shows for the same text received.
struct TextCase {
    const char* name;
    std::string typed;   // UTF-8, as the terminal sends it
    std::string utf8;    // to a UTF-8 host
    std::string sjis;    // to a Shift-JIS host
    std::string screen;  // the screen's Shift-JIS after the local echo
};

const TextCase kTextCases[] = {
    {"Ctrl+Space is NUL", std::string(1, '\0'), std::string(1, '\0'), std::string(1, '\0'), ""},
    {"yen sign", "¥", "¥", "\x5c", "\x5c"},
    {"overline", "‾", "‾", "\x7e", "\x7e"},
    {"wave dash", "〜", "〜", "\x81\x60", "\x81\x60"},
    // Narrow on a UTF-8 host, these show held in one cell each.
    {"double vertical line", "‖", "‖", "\x81\x61", "<2016>"},
    {"minus sign", "−", "−", "\x81\x7c", "<2212>"},
    {"cent, pound and not signs", "¢£¬", "¢£¬", "\x81\x91\x81\x92\x81\xca", "<00A2><00A3><00AC>"},
    {"code page 932's own forms", "～∥－￠￡￢\\", "～∥－￠￡￢\\",
     "\x81\x60\x81\x61\x81\x7c\x81\x91\x81\x92\x81\xca\x5c",
     "\x81\x60<2225>\x81\x7c\x81\x91\x81\x92\x81\xca\x5c"},
    {"among kanji and ASCII", "a漢¥字〜b", "a漢¥字〜b",
     "a\x8a\xbf\x5c\x8e\x9a\x81\x60"
     "b",
     "a\x8a\xbf\x5c\x8e\x9a\x81\x60"
     "b"},
};

// The first row's cells, as bytes and a character held in a cell as <hex>, trailing blanks
// dropped.
std::string FirstRow() {
    std::string row;
    for (int col = 0; col < pc::screen.cols; ++col) {
        const tty::Cell cell = pc::screen.At(0, col);
        if (cell.held) {
            char held[8];
            std::snprintf(held, sizeof held, "<%04X>", cell.held);
            row += held;
        } else {
            row += static_cast<char>(cell.ch);
        }
    }
    return row.erase(row.find_last_not_of(' ') + 1);
}

TEST_F(TypedKeys, TextReachesTheHostInItsKanjiCode) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.name);
        appState.LocalEcho = 0;
        appState.sessionConfig.KanjiCode = kKanjiSjis;
        Type(c.typed);
        EXPECT_EQ(testing_support::Sent(), c.sjis);
        appState.sessionConfig.KanjiCode = kKanjiUtf8;
        Type(c.typed);
        EXPECT_EQ(testing_support::Sent(), c.utf8);
        pc::BootHeadless();
        termState.Reset();
        appState.LocalEcho = 1;
        Type(c.typed);
        EXPECT_EQ(testing_support::Sent(), c.utf8);
        EXPECT_EQ(FirstRow(), c.screen);
    }
}

}  // namespace
