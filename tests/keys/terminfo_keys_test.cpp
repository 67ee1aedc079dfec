// The terminfo entries that ship with Mivo name its keys as each key map sends them: mivo the
// VT220 map's (after smkx, as full-screen programs send it), mivo-pc the PC map's. A key the
// map sends nothing for is absent from the entry.
#include "tests/keys/terminfo_keys.h"

#include <gtest/gtest.h>

#include <string>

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

std::string Sent(uint16_t key) {
    uint8_t buffer[kKeyBufferSize];
    EXPECT_TRUE(pc::PushKey(key));
    const int16_t count = TranslateKeys(buffer, kKeyLimit);
    EXPECT_GE(count, 0);
    return std::string(reinterpret_cast<const char*>(buffer), count > 0 ? count : 0);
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
    }
    localLink.Reset();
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
