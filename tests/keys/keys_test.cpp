// Keyboard translation: keystrokes pushed into the BIOS buffer, the bytes TranslateKeys stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "local/keyboard.h"
#include "local/local_link.h"
#include "local/local_state.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "term/term_link.h"
#include "term/terminal_state.h"

namespace {

constexpr uint8_t kCtrl = 0x04;  // BIOS shift flags: a Ctrl key held
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kAlt = 0x08;

// One keystroke as it goes into the BIOS buffer. Flags default to 0, so a row names them only
// where a held Ctrl or Shift matters to the result.
struct Key {
    uint16_t code;  // scan code high, character low
    uint8_t flags = 0;
};

// Two hex digits a byte with a single space between and none at either end; a count of 0 gives an
// empty string. The tables' expected strings are compared with this text, so they must use the
// same upper case and spacing.
std::string Hex(const uint8_t* bytes, int count) {
    std::string hex;
    for (int i = 0; i < count; ++i) {
        char byte[4];
        // Space, two digits and the terminating NUL fill the four bytes exactly.
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
        hex += byte;
    }
    return hex;
}

// The Kanji code and key map settings the keyboard translation reads.
uint16_t kanjiCode = kKanjiSjis;
// Both globals outlive a single test, so SetUp puts them back to Shift-JIS and the PC map before
// each one.
uint16_t keyMap = kKeyMapPc;

class KeysTest : public ::testing::Test {
  protected:
    // Boots the headless PC first, then empties the keyboard buffer and resets the shared terminal
    // and local state, so that nothing a previous test left behind reaches the next.
    void SetUp() override {
        pc::BootHeadless();
        // The link holds pointers, so a test switches code or map by assigning to the globals,
        // with no further call.
        localLink.kanjiCode = &kanjiCode;
        localLink.keyMap = &keyMap;
        pc::ClearKeys();
        kanjiCode = kKanjiSjis;
        keyMap = kKeyMapPc;
        termState.Reset();
        localState.Reset();
    }
    // Queues keys without translating them. A failed ASSERT_TRUE leaves only this helper, not the
    // calling test, which then goes on with fewer keys queued.
    void Push(const std::vector<Key>& keys) {
        for (const Key& key : keys) ASSERT_TRUE(pc::PushKey(key.code, key.flags));
    }
    // One turn of the session loop's keyboard step, as hex.
    std::string Translate(int limit = kKeyLimit) {
        // The limit decides whether another key is started, not where the output is cut: the last
        // key may run past it, which is why the buffer is sized by kKeyBufferSize and not by the
        // limit.
        const int16_t count = TranslateKeys(buffer, limit);
        // A negative count fails the test here, and Hex then returns an empty string because its
        // loop does not run.
        EXPECT_GE(count, 0);
        return Hex(buffer, count);
    }
    uint8_t buffer[kKeyBufferSize] = {};
};

// Kanji keystrokes come as the key decoder makes them: lead, then trail, scan code 0.
constexpr Key kKanjiA1 = {0x0082}, kKanjiA2 = {0x00A0};  // 82A0h, JIS 2422h
// A second pair, so that two Kanji in a row can show that one Kanji-in covers both.
constexpr Key kKanjiB1 = {0x0088}, kKanjiB2 = {0x009F};  // 889Fh, JIS 3021h
// Up and F1 carry character 0 and are told apart by scan code alone; kA has scan code 1Eh and
// character 61h.
constexpr Key kUp = {0x4800}, kF1 = {0x3B00}, kA = {0x1E61};

// One row: the settings and the Kanji-in flag before translation, the keys, then the expected
// bytes and the flag afterwards. The flag is checked because it carries over to the next call of
// TranslateKeys.
struct KeyCase {
    const char* name;
    uint16_t kanjiCode;
    uint16_t appCursorKeys;
    uint16_t jisBefore;
    std::vector<Key> keys;
    const char* sent;
    uint16_t jisAfter;
};

// Rows for the PC map. In JIS, 82A0h then Up gives 1B 24 42 (Kanji-in), 24 22, 1B 28 4A
// (Kanji-out) and 1B 5B 41, leaving the flag 0. With F1 instead, nothing is sent after the pair,
// so Kanji-in stays open and the flag stays 1. EUC is the JIS pair with 80h added to each byte: 24
// 22 becomes A4 A2, and the 00 00 of an invalid trail becomes 80 80.
const KeyCase kKeyCases[] = {
    {"no key", kKanjiSjis, 0, 0, {}, "", 0},
    {"arrows",
     kKanjiSjis,
     0,
     0,
     {{0x4800}, {0x5000}, {0x4D00}, {0x4B00}},
     "1B 5B 41 1B 5B 42 1B 5B 43 1B 5B 44",
     0},
    {"arrows, application cursor keys",
     kKanjiSjis,
     1,
     0,
     {{0x4800}, {0x5000}, {0x4D00}, {0x4B00}},
     "1B 4F 41 1B 4F 42 1B 4F 43 1B 4F 44",
     0},
    {"grey arrows (E0h)", kKanjiSjis, 0, 0, {{0x48E0}, {0x4BE0}}, "1B 5B 41 1B 5B 44", 0},
    {"grey arrows, application cursor keys", kKanjiSjis, 1, 0, {{0x48E0}}, "1B 4F 41", 0},
    {"PgUp PgDn Ins Del",
     kKanjiSjis,
     0,
     0,
     {{0x4900}, {0x5100}, {0x5200}, {0x5300}},
     "1B 5B 35 7E 1B 5B 36 7E 1B 5B 32 7E 7F",
     0},
    {"grey PgUp PgDn Ins Del, application cursor keys",
     kKanjiSjis,
     1,
     0,
     {{0x49E0}, {0x51E0}, {0x52E0}, {0x53E0}},
     "1B 5B 35 7E 1B 5B 36 7E 1B 5B 32 7E 7F",
     0},
    {"unbound extended keys send nothing",
     kKanjiSjis,
     0,
     0,
     {{0x4700}, {0x4FE0}, kF1, {0x1E00}, {0x0F00}},
     "",
     0},
    {"Enter and keypad Enter", kKanjiSjis, 0, 0, {{0x1C0D}, {0xE00D}}, "0D 0A 0D 0A", 0},
    {"Space, Shift+Space, Ctrl+Space",
     kKanjiSjis,
     0,
     0,
     {{0x3920}, {0x3920, kLeftShift}, {0x3920, kCtrl}},
     "20 20 00",
     0},
    {"Ctrl is only a NUL with Space",
     kKanjiSjis,
     0,
     0,
     {{0x1E01, kCtrl}, {0x1E61, kCtrl}},
     "01 61",
     0},
    {"controls and text",
     kKanjiSjis,
     0,
     0,
     {{0x0E08}, {0x0F09}, {0x011B}, kA, {0x00B1}},
     "08 09 1B 61 B1",
     0},
    {"E0h with scan code 0 is a lead byte", kKanjiSjis, 0, 0, {{0x00E0}, {0x0040}}, "E0 40", 0},
    {"E0h with scan code 0 in JIS", kKanjiJis, 0, 0, {{0x00E0}, {0x0040}}, "1B 24 42 5F 21", 1},
    {"the trail's scan code is ignored", kKanjiSjis, 0, 0, {kKanjiA1, {0x48A0}}, "82 A0", 0},
    {"SJIS sends the pair unchanged", kKanjiSjis, 0, 0, {kKanjiA1, kKanjiA2, kA}, "82 A0 61", 0},
    {"SJIS, invalid trail sent as typed", kKanjiSjis, 0, 0, {kKanjiA1, {0x3920}}, "82 20", 0},
    {"JIS: two Kanji then a",
     kKanjiJis,
     0,
     0,
     {kKanjiA1, kKanjiA2, kKanjiB1, kKanjiB2, kA},
     "1B 24 42 24 22 30 21 1B 28 4A 61",
     0},
    {"JIS: Kanji then Up",
     kKanjiJis,
     0,
     0,
     {kKanjiA1, kKanjiA2, kUp},
     "1B 24 42 24 22 1B 28 4A 1B 5B 41",
     0},
    {"JIS: Kanji then F1 keeps the flag",
     kKanjiJis,
     0,
     0,
     {kKanjiA1, kKanjiA2, kF1},
     "1B 24 42 24 22",
     1},
    {"JIS: Kanji-in from an earlier turn", kKanjiJis, 0, 1, {kKanjiB1, kKanjiB2}, "30 21", 1},
    {"JIS: Kanji-out before Enter", kKanjiJis, 0, 1, {{0x1C0D}}, "1B 28 4A 0D 0A", 0},
    {"JIS: Kanji-out before half-width kana", kKanjiJis, 0, 1, {{0x00B1}}, "1B 28 4A B1", 0},
    {"JIS: invalid trail", kKanjiJis, 0, 0, {kKanjiA1, {0x3920}}, "1B 24 42 00 00", 1},
    {"EUC", kKanjiEuc, 0, 0, {kKanjiA1, kKanjiA2, kA}, "A4 A2 61", 0},
    {"EUC: invalid trail", kKanjiEuc, 0, 0, {kKanjiA1, {0x3920}}, "80 80", 0},
    {"EUC: katakana behind SS2", kKanjiEuc, 0, 0, {{0x00B6}, {0x00C5}, kA}, "8E B6 8E C5 61", 0},
};

// The rows share one fixture with no SetUp between them, so each sets everything that varies:
// code, cursor key mode and Kanji-in flag.
TEST_F(KeysTest, KeyTable) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        kanjiCode = c.kanjiCode;
        termState.AppCursorKeys = c.appCursorKeys;
        localState.KanjiSend.JisKanjiIn = c.jisBefore;
        Push(c.keys);
        EXPECT_EQ(Translate(), c.sent);
        EXPECT_EQ(localState.KanjiSend.JisKanjiIn, c.jisAfter);
        // Keys that send nothing must be taken from the buffer too, or they would spill into the
        // next row.
        EXPECT_EQ(pc::KeysWaiting(), 0);
    }
}

// A typed character code page 932 lacks reaches a UTF-8 host whole, between Shift-JIS keys
// sent as UTF-8; the other codes have no form for it and send nothing for it.
TEST_F(KeysTest, CharacterOutsideCodePage932) {
    // 82A0h is U+3042, E3 81 82 in UTF-8, and U+1F600 is F0 9F 98 80. The other three rows hold
    // only the bytes of the keys around it.
    const struct {
        uint16_t kanjiCode;
        const char* sent;
    } cases[] = {
        {kKanjiUtf8, "E3 81 82 F0 9F 98 80 61 0D 0A"},
        {kKanjiSjis, "82 A0 61 0D 0A"},
        {kKanjiJis, "1B 24 42 24 22 1B 28 4A 61 0D 0A"},
        {kKanjiEuc, "A4 A2 61 0D 0A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kanjiCode);
        kanjiCode = c.kanjiCode;
        // The flag is shared by the rows, so each starts with no Kanji-in open.
        localState.KanjiSend.JisKanjiIn = 0;
        Push({kKanjiA1, kKanjiA2});
        // The character travels beside the key code as a third argument, since it does not fit the
        // 16-bit code.
        ASSERT_TRUE(pc::PushKey(kUnicodeKey, 0, 0x1F600));
        Push({kA, {0x1C0D}});
        EXPECT_EQ(Translate(), c.sent);
    }
}

// The VT220 key map, key by key: the sequence with the modes off, and with the host's
// application cursor keys (CSI ? 1 h) and application keypad (ESC =) on.
struct MapCase {
    const char* name;
    std::vector<Key> keys;
    const char* normal;
    const char* application;
};

const MapCase kVt220Cases[] = {
    {"Up, Down, Right, Left",
     {{0x4800}, {0x50E0}, {0x4D00}, {0x4BE0}},
     "1B 5B 41 1B 5B 42 1B 5B 43 1B 5B 44",
     "1B 4F 41 1B 4F 42 1B 4F 43 1B 4F 44"},
    {"Home and End, keypad and grey",
     {{0x4700}, {0x47E0}, {0x4F00}, {0x4FE0}},
     "1B 5B 48 1B 5B 48 1B 5B 46 1B 5B 46",
     "1B 4F 48 1B 4F 48 1B 4F 46 1B 4F 46"},
    {"PgUp, PgDn, Ins, Del",
     {{0x49E0}, {0x5100}, {0x52E0}, {0x5300}},
     "1B 5B 35 7E 1B 5B 36 7E 1B 5B 32 7E 1B 5B 33 7E",
     "1B 5B 35 7E 1B 5B 36 7E 1B 5B 32 7E 1B 5B 33 7E"},
    {"Backspace", {{0x0E08}}, "7F", "7F"},
    {"Ctrl+H and Tab stay as typed", {{0x2308, kCtrl}, {0x0F09}}, "08 09", "08 09"},
    {"Shift+Tab", {{0x0F00, kLeftShift}}, "1B 5B 5A", "1B 5B 5A"},
    {"F1 to F4",
     {{0x3B00}, {0x3C00}, {0x3D00}, {0x3E00}},
     "1B 4F 50 1B 4F 51 1B 4F 52 1B 4F 53",
     "1B 4F 50 1B 4F 51 1B 4F 52 1B 4F 53"},
    {"F5 to F8",
     {{0x3F00}, {0x4000}, {0x4100}, {0x4200}},
     "1B 5B 31 35 7E 1B 5B 31 37 7E 1B 5B 31 38 7E 1B 5B 31 39 7E",
     "1B 5B 31 35 7E 1B 5B 31 37 7E 1B 5B 31 38 7E 1B 5B 31 39 7E"},
    {"F9 to F12",
     {{0x4300}, {0x4400}, {0x8500}, {0x8600}},
     "1B 5B 32 30 7E 1B 5B 32 31 7E 1B 5B 32 33 7E 1B 5B 32 34 7E",
     "1B 5B 32 30 7E 1B 5B 32 31 7E 1B 5B 32 33 7E 1B 5B 32 34 7E"},
    {"keypad digits and point",
     {{0x5230}, {0x4F31}, {0x4C35}, {0x4939}, {0x532E}},
     "30 31 35 39 2E",
     "1B 4F 70 1B 4F 71 1B 4F 75 1B 4F 79 1B 4F 6E"},
    {"keypad operators and Enter",
     {{0xE02F}, {0x372A}, {0x4A2D}, {0x4E2B}, {0xE00D}},
     "2F 2A 2D 2B 0D 0A",
     "1B 4F 6F 1B 4F 6A 1B 4F 6D 1B 4F 6B 1B 4F 4D"},
    {"the typing keys' digits and operators and Enter",
     {{0x0332}, {0x0B30}, {0x352F}, {0x092A, kLeftShift}, {0x0C2D}, {0x0D2B, kLeftShift}, {0x1C0D}},
     "32 30 2F 2A 2D 2B 0D 0A",
     "32 30 2F 2A 2D 2B 0D 0A"},
    {"Alt+digit, Alt+punctuation, shifted",
     {{0x7800}, {0x7800, kLeftShift}, {0x3300, kLeftShift}},
     "1B 31 1B 21 1B 3C",
     "1B 31 1B 21 1B 3C"},
    {"Alt+Backspace, Alt+Tab, Alt+Enter, Alt+Space",
     {{0x0E00}, {0xA500}, {0x1C00}, {0x3900}},
     "1B 7F 1B 09 1B 0D 0A 1B 20",
     "1B 7F 1B 09 1B 0D 0A 1B 20"},
    // Modified keys as xterm sends them, ESC [ 1 ; m X or ESC [ n ; m ~ in either mode, with m
    // 1 + Shift 1, Alt 2, Ctrl 4: from the scan codes the BIOS has for them, and the flags.
    {"Alt with cursor and function keys: by the scan code",
     {{0x9B00}, {0x9700}, {0xA300}, {0x6800}, {0x8C00}},
     "1B 5B 31 3B 33 44 1B 5B 31 3B 33 48 1B 5B 33 3B 33 7E 1B 5B 31 3B 33 50 1B 5B 32 34 3B 33 7E",
     "1B 5B 31 3B 33 44 1B 5B 31 3B 33 48 1B 5B 33 3B 33 7E 1B 5B 31 3B 33 50 1B 5B 32 34 3B 33 "
     "7E"},
    {"Ctrl with Left, Right, Up, Down",
     {{0x73E0, kCtrl}, {0x7400, kCtrl}, {0x8DE0, kCtrl}, {0x9100, kCtrl}},
     "1B 5B 31 3B 35 44 1B 5B 31 3B 35 43 1B 5B 31 3B 35 41 1B 5B 31 3B 35 42",
     "1B 5B 31 3B 35 44 1B 5B 31 3B 35 43 1B 5B 31 3B 35 41 1B 5B 31 3B 35 42"},
    {"Ctrl with Home, End, PgUp, PgDn, Ins, Del",
     {{0x77E0, kCtrl}, {0x7500}, {0x84E0, kCtrl}, {0x7600}, {0x92E0, kCtrl}, {0x93E0, kCtrl}},
     "1B 5B 31 3B 35 48 1B 5B 31 3B 35 46 1B 5B 35 3B 35 7E 1B 5B 36 3B 35 7E 1B 5B 32 3B 35 7E "
     "1B 5B 33 3B 35 7E",
     "1B 5B 31 3B 35 48 1B 5B 31 3B 35 46 1B 5B 35 3B 35 7E 1B 5B 36 3B 35 7E 1B 5B 32 3B 35 7E "
     "1B 5B 33 3B 35 7E"},
    {"Shift with cursor and editing keys: by the flags, either Shift",
     {{0x48E0, kLeftShift},
      {0x5000, kRightShift},
      {0x47E0, kLeftShift},
      {0x49E0, kLeftShift},
      {0x53E0, kRightShift}},
     "1B 5B 31 3B 32 41 1B 5B 31 3B 32 42 1B 5B 31 3B 32 48 1B 5B 35 3B 32 7E 1B 5B 33 3B 32 7E",
     "1B 5B 31 3B 32 41 1B 5B 31 3B 32 42 1B 5B 31 3B 32 48 1B 5B 35 3B 32 7E 1B 5B 33 3B 32 7E"},
    {"Shift and Ctrl with F1, F5, F11, F12",
     {{0x5400, kLeftShift}, {0x5800}, {0x8700}, {0x5E00, kCtrl}, {0x8A00}},
     "1B 5B 31 3B 32 50 1B 5B 31 35 3B 32 7E 1B 5B 32 33 3B 32 7E 1B 5B 31 3B 35 50 1B 5B 32 34 "
     "3B 35 7E",
     "1B 5B 31 3B 32 50 1B 5B 31 35 3B 32 7E 1B 5B 32 33 3B 32 7E 1B 5B 31 3B 35 50 1B 5B 32 34 "
     "3B 35 7E"},
    {"combinations: Ctrl+Shift, Alt+Shift, Ctrl+Alt, all three",
     {{0x73E0, kCtrl | kLeftShift},
      {0x9800, kAlt | kRightShift},
      {0xA300, kAlt | kCtrl},
      {0x6C00, kAlt | kCtrl | kLeftShift},
      {0x8A00, kCtrl | kLeftShift}},
     "1B 5B 31 3B 36 44 1B 5B 31 3B 34 41 1B 5B 33 3B 37 7E 1B 5B 31 35 3B 38 7E 1B 5B 32 34 3B 36 "
     "7E",
     "1B 5B 31 3B 36 44 1B 5B 31 3B 34 41 1B 5B 33 3B 37 7E 1B 5B 31 35 3B 38 7E 1B 5B 32 34 3B 36 "
     "7E"},
    {"Shift+Tab and the keypad's centre stay as they were",
     {{0x0F00, kLeftShift}, {0x4C00, kCtrl}},
     "1B 5B 5A",
     "1B 5B 5A"},
};

TEST_F(KeysTest, Vt220KeyMap) {
    keyMap = kKeyMapVt220;
    for (const MapCase& c : kVt220Cases) {
        SCOPED_TRACE(c.name);
        // Both modes are switched together here, so a row can't show which of them changed a key;
        // the next test separates them.
        for (const uint16_t application : {0, 1}) {
            termState.AppCursorKeys = application;
            termState.AppKeypad = application;
            // Translate uses up the queued keys, so they are pushed again for each mode.
            Push(c.keys);
            EXPECT_EQ(Translate(), application ? c.application : c.normal);
            EXPECT_EQ(pc::KeysWaiting(), 0);
        }
    }
}

// Each mode switches its own keys only.
TEST_F(KeysTest, Vt220CursorAndKeypadModesApart) {
    keyMap = kKeyMapVt220;
    termState.AppKeypad = 1;
    // Up, Home and keypad 1: with only the keypad mode on, the first two keep ESC [ and the digit
    // becomes 1B 4F 71.
    Push({{0x4800}, {0x4700}, {0x4F31}});
    EXPECT_EQ(Translate(), "1B 5B 41 1B 5B 48 1B 4F 71");
    termState.AppKeypad = 0;
    // The opposite setting: Up and Home change to ESC O and the digit is plain 31h.
    termState.AppCursorKeys = 1;
    Push({{0x4800}, {0x4700}, {0x4F31}});
    EXPECT_EQ(Translate(), "1B 4F 41 1B 4F 48 31");
}

// The PC map keeps modified keys as the DOS program had them: Shift with a key of the table is
// the key, every other modified key has no sequence (Alt+Left included) and sends nothing.
TEST_F(KeysTest, PcMapSendsNoModifiedKeys) {
    Push({{0x48E0, kLeftShift},
          {0x5300, kRightShift},
          {0x73E0, kCtrl},
          {0x8DE0, kCtrl},
          {0x9B00, kAlt},
          {0x5400, kLeftShift},
          {0x84E0, kCtrl | kLeftShift}});
    EXPECT_EQ(Translate(), "1B 5B 41 7F");
}

// The PC map keeps the keypad as typed whatever the host's keypad mode.
TEST_F(KeysTest, PcMapIgnoresTheKeypadMode) {
    termState.AppKeypad = 1;
    // Keypad 1, keypad Enter and Backspace. SetUp chose the PC map, where Backspace is 08h and not
    // the VT220 map's 7Fh.
    Push({{0x4F31}, {0xE00D}, {0x0E08}});
    EXPECT_EQ(Translate(), "31 0D 0A 08");
}

// Sequences and Alt prefixes end an open Kanji-in first, as every table key does.
TEST_F(KeysTest, Vt220KeysEndTheKanjiIn) {
    keyMap = kKeyMapVt220;
    kanjiCode = kKanjiJis;
    Push({kKanjiA1,
          kKanjiA2,
          {0x3B00},
          kKanjiA1,
          kKanjiA2,
          {0x7800},
          kKanjiA1,
          kKanjiA2,
          {0x73E0, kCtrl}});
    EXPECT_EQ(Translate(),
              "1B 24 42 24 22 1B 28 4A 1B 4F 50 1B 24 42 24 22 1B 28 4A 1B 31 "
              "1B 24 42 24 22 1B 28 4A 1B 5B 31 3B 35 44");
    EXPECT_EQ(localState.KanjiSend.JisKanjiIn, 0);
}

// A paste's markers go to the host while it asks for bracketed paste, in either map; an end
// is framed exactly when its start was.
TEST_F(KeysTest, PasteMarkersWhileTheHostAsks) {
    constexpr Key kStart = {kPasteStartKey}, kEnd = {kPasteEndKey};
    // The host's mode is given separately for the two markers, since it can change while the paste
    // is under way.
    const struct {
        const char* name;
        uint16_t modeAtStart;
        uint16_t modeAtEnd;
        const char* sent;
    } cases[] = {
        {"off", 0, 0, "61 0D 0A"},
        {"on", 1, 1, "1B 5B 32 30 30 7E 61 0D 0A 1B 5B 32 30 31 7E"},
        {"turned off inside the paste", 1, 0, "1B 5B 32 30 30 7E 61 0D 0A 1B 5B 32 30 31 7E"},
        {"turned on inside the paste", 0, 1, "61 0D 0A"},
    };
    for (const uint16_t map : {kKeyMapPc, kKeyMapVt220}) {
        keyMap = map;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keyMap ? ", VT220" : ", PC"));
            termState.BracketedPaste = c.modeAtStart;
            // The start and the text are translated before the mode changes and the end after it,
            // so whether the start was framed has to be remembered from one call to the next.
            Push({kStart, kA, {0x1C0D}});
            std::string sent = Translate();
            termState.BracketedPaste = c.modeAtEnd;
            Push({kEnd});
            const std::string end = Translate();
            // Hex puts no space at its ends, so the separator is added only when the end marker
            // sent something.
            if (!end.empty()) sent += " " + end;
            EXPECT_EQ(sent, c.sent);
        }
    }
}

// The key is queued before the mode changes and still follows the new mode: the flag is read when
// a key is translated, not when it is pushed.
TEST_F(KeysTest, CursorModeFollowsTheFlagAtEachKey) {
    Push({kUp});
    termState.AppCursorKeys = 1;
    EXPECT_EQ(Translate(), "1B 4F 41");
    Push({kUp});
    termState.AppCursorKeys = 0;
    EXPECT_EQ(Translate(), "1B 5B 41");
}

// 64 PgUps fill the limit exactly: the key waiting after them stays for the next turn.
TEST_F(KeysTest, KeysBeyondTheLimitWaitForTheNextTurn) {
    Push(std::vector<Key>(64, Key{0x4900}));
    Push({kA, {0x1E62}});
    // Each PgUp is four bytes, and 64 of them make 256. Called directly because the byte count
    // itself is the point.
    EXPECT_EQ(TranslateKeys(buffer, kKeyLimit), 256);
    EXPECT_EQ(pc::KeysWaiting(), 2);
    EXPECT_EQ(Translate(), "61 62");
}

// A key started one byte below the limit is stored whole: here a Kanji-out and PgUp, 7 bytes.
TEST_F(KeysTest, LastKeyBelowTheLimitIsStoredWhole) {
    kanjiCode = kKanjiJis;
    // 250 bytes of plain text bring the output close to the limit of 256.
    Push(std::vector<Key>(250, kA));
    Push({kKanjiA1, kKanjiA2, {0x4900}, kA});  // Kanji-in and a pair: 255 bytes
    // At 255 bytes one more key may start: PgUp adds three bytes of Kanji-out and its own four,
    // making 262. That is past the limit, so the last a stays queued.
    EXPECT_EQ(TranslateKeys(buffer, kKeyLimit), 262);
    // Skips the 250 letters and shows the Kanji-in, the pair, the Kanji-out and PgUp.
    EXPECT_EQ(Hex(buffer + 250, 12), "1B 24 42 24 22 1B 28 4A 1B 5B 35 7E");
    EXPECT_EQ(pc::KeysWaiting(), 1);
}

}  // namespace
