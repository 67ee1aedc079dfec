// Typed keys at the wire: what the real terminal sends, through the key decoder, the keyboard
// translation and the session loop's line-end filter, to the bytes written to the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/session_config.h"
#include "app/session_loop.h"
#include "app/telnet.h"
#include "host/keys.h"
#include "local/keyboard.h"
#include "local/local_state.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "term/terminal_state.h"
#include "tests/support/recording_transport.h"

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
    uint8_t buffer[kKeyBufferSize] = {};
};

struct WireCase {
    const char* name;
    uint16_t delimiter;
    const char* typed;  // as the terminal sends it, in one read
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
        testing_support::ClearSent();
        host::KeyDecoder decoder;
        std::vector<host::Keystroke> keys;
        decoder.Feed(reinterpret_cast<const uint8_t*>(c.typed), std::strlen(c.typed), keys);
        for (const host::Keystroke& k : keys) ASSERT_TRUE(pc::PushKey(k.key, k.flags));
        const int16_t count = TranslateKeys(buffer, kKeyLimit);
        ASSERT_GE(count, 0);
        EXPECT_TRUE(SendTypedBytes(buffer, count));
        EXPECT_EQ(testing_support::Sent(), c.wire);
    }
}

}  // namespace
