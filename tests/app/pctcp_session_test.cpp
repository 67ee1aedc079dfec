// The PC/TCP session against a scripted peer on 127.0.0.1, through the host-socket binding:
// what the screen shows, what the peer received, and the session's result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/pctcp/session.h"
#include "app/session_config.h"
#include "app/telnet.h"
#include "net/pctcp/pctcp.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "term/terminal_state.h"
#include "tests/app/peer.h"
#include "tests/app/screen_lines.h"

namespace {

using testing_support::Peer;
using testing_support::ScreenLines;
using Lines = std::vector<std::string>;

class PcTcpSession : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        testing_support::InstallSocketKernel();
        ASSERT_NE(NetStart(), 0);
        appState.Reset();
        termState.Reset();
        appState.sessionConfig.LastRow = 24;
        appState.sessionConfig.Columns = 80;
        LinkLowerLayers();
        termState.ScrollRegion = ScreenWindowFull();
    }
    void TearDown() override { pc::RunExitHandlers(); }
};

TEST_F(PcTcpSession, HostEndsTheSession) {
    Peer peer("hello\r\n", 0);
    EXPECT_EQ(RunSession("127.0.0.1", peer.port()), 1);
    EXPECT_EQ(ScreenLines(), (Lines{"hello", "", "", " << Connection refused >>"}));
}

// Off port 23 nothing is sent first, but the host's commands are still answered.
TEST_F(PcTcpSession, CommandsAnsweredOnAnyPort) {
    Peer peer("\xff\xfd\x01ok", 6);
    EXPECT_EQ(RunSession("127.0.0.1", peer.port()), 1);
    EXPECT_EQ(peer.Received(), "\xff\xfc\x01\xff\xfd\x01");  // WONT ECHO, DO ECHO
    EXPECT_EQ(appState.LocalEcho, 0);
    EXPECT_EQ(ScreenLines().front(), "ok");
}

TEST_F(PcTcpSession, Port23OpensTheNegotiation) {
    Peer peer("", 12, 23);
    if (peer.port() == 0) GTEST_SKIP() << "port 23 cannot be bound here";
    EXPECT_EQ(RunSession("127.0.0.1", 23), 1);
    // WILL TERMINAL-TYPE, DO 20, WONT ECHO, DO ECHO, before anything else.
    EXPECT_EQ(peer.Received(), "\xff\xfb\x18\xff\xfd\x14\xff\xfc\x01\xff\xfd\x01");
}

TEST_F(PcTcpSession, TypedKeysGoOutByLineDelimiter) {
    appState.sessionConfig.LineDelimiter = kDelimCr;
    for (uint16_t key : {0x1E61, 0x3062, 0x1C0D}) pc::PushKey(key);  // a, b, Enter
    Peer peer("", 3);
    EXPECT_EQ(RunSession("127.0.0.1", peer.port()), 1);
    EXPECT_EQ(peer.Received(), "ab\r");
    EXPECT_EQ(ScreenLines().front(), "ab");  // the local echo
}

TEST_F(PcTcpSession, RefusedConnection) {
    EXPECT_EQ(RunSession("127.0.0.1", testing_support::UnusedPort()), 0);
    EXPECT_EQ(ScreenLines(), Lines{"Can't open connection."});
}

}  // namespace
