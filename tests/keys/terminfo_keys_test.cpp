// The terminfo entries that ship with Mivo name its keys as each key map sends them: mivo the
// VT220 map's (after smkx, as full-screen programs send it), mivo-pc the PC map's. A key the
// map sends nothing for, or sends as it sends the key without modifiers, is absent from the entry.
#include "tests/keys/terminfo_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "local/keyboard.h"
#include "local/local_link.h"
#include "local/local_state.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "term/interpreter.h"
#include "term/terminal_state.h"
#include "tty/keys.h"

namespace {

struct KeyCapability {
    const char* name;
    uint16_t key;
};

constexpr KeyCapability kKeyCapabilities[] = {
    {"kcuu1", 0x48E0}, {"kcud1", 0x50E0}, {"kcuf1", 0x4DE0}, {"kcub1", 0x4BE0}, {"khome", 0x47E0},
    {"kend", 0x4FE0},  {"kpp", 0x49E0},   {"knp", 0x51E0},   {"kich1", 0x52E0}, {"kdch1", 0x53E0},
    {"kbs", 0x0E08},   {"kcbt", 0x0F00},  {"kf1", 0x3B00},   {"kf2", 0x3C00},   {"kf3", 0x3D00},
    {"kf4", 0x3E00},   {"kf5", 0x3F00},   {"kf6", 0x4000},   {"kf7", 0x4100},   {"kf8", 0x4200},
    {"kf9", 0x4300},   {"kf10", 0x4400},  {"kf11", 0x8500},  {"kf12", 0x8600},
};

std::string Translated() {
    uint8_t buffer[kKeyBufferSize];
    const int16_t count = TranslateKeys(buffer, kKeyLimit);
    EXPECT_GE(count, 0);
    return std::string(reinterpret_cast<const char*>(buffer), count > 0 ? count : 0);
}

std::string Sent(uint16_t key) {
    EXPECT_TRUE(pc::PushKey(key));
    return Translated();
}

// What the map sends for a key the user's terminal sends as typed.
std::string SentFor(const std::string& typed) {
    tty::KeyDecoder decoder;
    std::vector<tty::Keystroke> keys;
    decoder.Feed(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), keys);
    EXPECT_EQ(keys.size(), 1u);
    for (const tty::Keystroke& k : keys) EXPECT_TRUE(pc::PushKey(k.key, k.flags));
    return Translated();
}

// A key with modifiers: its capability and the key as xterm sends it with and without them.
struct ModifiedCapability {
    std::string name;
    std::string typed;
    std::string alone;
};

// xterm's sequence of a key: ESC [ number ~, or ESC [ 1 ; m X (ESC [ X without modifiers).
std::string XtermSequence(int number, char final, int modifier) {
    char text[16];
    if (final != '~' && modifier == 1) {
        std::snprintf(text, sizeof text, "\x1b[%c", final);
    } else if (modifier == 1) {
        std::snprintf(text, sizeof text, "\x1b[%d~", number);
    } else {
        std::snprintf(text, sizeof text, "\x1b[%d;%d%c", number, modifier, final);
    }
    return text;
}

// The capabilities xterm's entry names modified keys with: for the cursor and editing keys the
// Shift name, then a stem with the modifier parameter 3 to 8 (kLFT5 is Ctrl+Left); kf13 and up
// are F1 to F12 with Shift, Ctrl, Ctrl+Shift and Alt, then F1 to F3 with Alt+Shift.
std::vector<ModifiedCapability> ModifiedCapabilities() {
    const struct {
        const char* shifted;
        const char* stem;
        int number;
        char final;
    } keys[] = {{"kri", "kUP", 1, 'A'},   {"kind", "kDN", 1, 'B'},  {"kRIT", "kRIT", 1, 'C'},
                {"kLFT", "kLFT", 1, 'D'}, {"kHOM", "kHOM", 1, 'H'}, {"kEND", "kEND", 1, 'F'},
                {"kIC", "kIC", 2, '~'},   {"kDC", "kDC", 3, '~'},   {"kPRV", "kPRV", 5, '~'},
                {"kNXT", "kNXT", 6, '~'}};
    std::vector<ModifiedCapability> caps;
    for (const auto& k : keys) {
        const std::string alone = XtermSequence(k.number, k.final, 1);
        caps.push_back({k.shifted, XtermSequence(k.number, k.final, 2), alone});
        if (std::string(k.stem) != k.shifted)
            caps.push_back({k.stem, XtermSequence(k.number, k.final, 2), alone});
        for (int m = 3; m <= 8; ++m)
            caps.push_back(
                {k.stem + std::to_string(m), XtermSequence(k.number, k.final, m), alone});
    }
    const struct {
        int number;
        char final;
    } functionKeys[] = {{1, 'P'},  {1, 'Q'},  {1, 'R'},  {1, 'S'},  {15, '~'}, {17, '~'},
                        {18, '~'}, {19, '~'}, {20, '~'}, {21, '~'}, {23, '~'}, {24, '~'}};
    int name = 13;
    for (const int m : {2, 5, 6, 3, 4}) {
        for (const auto& f : functionKeys) {
            if (name > 63) break;  // terminfo names F-keys up to kf63
            caps.push_back({"kf" + std::to_string(name++), XtermSequence(f.number, f.final, m),
                            XtermSequence(f.number, f.final, 1)});
        }
    }
    return caps;
}

TEST(TerminfoKeys, EachEntryNamesTheKeysAsItsMapSendsThem) {
    const struct {
        const char* entry;
        uint16_t keyMap;
    } entries[] = {{"mivo", kKeyMapVt220}, {"mivo-pc", kKeyMapPc}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        ASSERT_TRUE(keys_test::LoadEntry(MIVO_TERMINFO_DIR, e.entry));
        pc::BootHeadless();
        termState.Reset();
        localState.Reset();
        localLink.keyMap = &e.keyMap;
        for (const char c : keys_test::Capability("smkx")) TermPutByte(static_cast<uint8_t>(c));
        for (const KeyCapability& k : kKeyCapabilities) {
            SCOPED_TRACE(k.name);
            EXPECT_EQ(keys_test::Capability(k.name), Sent(k.key));
        }
        for (const ModifiedCapability& k : ModifiedCapabilities()) {
            SCOPED_TRACE(k.name);
            const std::string sent = SentFor(k.typed);
            EXPECT_EQ(keys_test::Capability(k.name.c_str()), sent == SentFor(k.alone) ? "" : sent);
        }
    }
    localLink.Reset();
}

// The VT220 map sends modified keys as xterm does: its entry's names have xterm's strings.
TEST(TerminfoKeys, ModifiedKeysAsXtermNamesThem) {
    std::map<std::string, std::string> xterm;
    ASSERT_TRUE(keys_test::LoadEntry(XTERM_TERMINFO_DIR, "xterm"));
    for (const ModifiedCapability& k : ModifiedCapabilities())
        xterm[k.name] = keys_test::Capability(k.name.c_str());
    ASSERT_TRUE(keys_test::LoadEntry(MIVO_TERMINFO_DIR, "mivo"));
    int compared = 0;
    for (const auto& [name, text] : xterm) {
        if (text.empty()) continue;  // xterm's entry stops at Ctrl+Alt (7)
        SCOPED_TRACE(name);
        EXPECT_EQ(keys_test::Capability(name.c_str()), text);
        ++compared;
    }
    EXPECT_GE(compared, 100);
}

// ncurses turns the mouse on and off with XM, and reads a report by kmous: the reports the
// entry asks for begin as kmous says, with any window's size.
TEST(TerminfoKeys, TheEntrysMouseIsTheOneItAsksFor) {
    ASSERT_TRUE(keys_test::LoadEntry(MIVO_TERMINFO_DIR, "mivo"));
    pc::BootHeadless();
    termState.Reset();
    localState.Reset();
    for (const char c : keys_test::Capability("XM", 1)) TermPutByte(static_cast<uint8_t>(c));
    const std::string kmous = keys_test::Capability("kmous");
    ASSERT_FALSE(kmous.empty());
    uint8_t buffer[kKeyBufferSize];
    ASSERT_TRUE(pc::PushKey(tty::kMouseKey, 0, tty::PackMouseEvent({0, false, 80, 24})));
    const int16_t count = TranslateKeys(buffer, kKeyLimit);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), count > 0 ? count : 0),
              kmous + "0;80;24M");
    for (const char c : keys_test::Capability("XM", 0)) TermPutByte(static_cast<uint8_t>(c));
    EXPECT_EQ(termState.MouseTracking, 0);
}

}  // namespace
