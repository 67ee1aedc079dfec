// The PC/TCP session against a scripted peer on 127.0.0.1, through the host-socket binding:
// what the screen shows, what the peer received, and the session's result.
#include <gtest/gtest.h>

#include <optional>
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

class Ipv6Host : public PcTcpSession, public testing::WithParamInterface<const char*> {};

// The IPv6 forms of a host text, with a port.
TEST_P(Ipv6Host, Connects) {
    Peer peer("hello\r\n", 0, 0, AF_INET6);
    ASSERT_NE(peer.port(), 0) << "no IPv6 loopback here";
    EXPECT_EQ(RunSession(GetParam(), peer.port()), 1);
    EXPECT_EQ(ScreenLines(), (Lines{"hello", "", "", " << Connection refused >>"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, Ipv6Host, testing::Values("::1", "[::1]"),
                         [](const auto& info) { return "Form" + std::to_string(info.index); });

TEST_F(PcTcpSession, UnresolvableIpv6Text) {
    EXPECT_EQ(RunSession("[127.0.0.1]", 23), 0);
    EXPECT_EQ(ScreenLines(), Lines{"Can't resolve host: [127.0.0.1]"});
}

HostAddress Loopback(int family) {
    if (family == AF_INET) return Ipv4Address(0x7F000001);
    HostAddress address;
    address.family = HostAddress::Family::kIpv6;
    address.ipv6[15] = 1;
    return address;
}

struct TryCase {
    const char* name;
    int listening;               // the family with a host on the port, 0: none
    std::vector<int> addresses;  // the families of the list, in order
    int connected;               // the index that connects, -1: none
};

void PrintTo(const TryCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectOrder : public PcTcpSession, public testing::WithParamInterface<TryCase> {};

// The addresses are tried in their order until one connects; the rest are left untried.
TEST_P(ConnectOrder, TakesTheFirstThatConnects) {
    const TryCase& c = GetParam();
    std::optional<Peer> peer;
    uint16_t port = testing_support::UnusedPort(AF_INET6);
    if (c.listening != 0) {
        peer.emplace("", 0, 0, c.listening);
        port = peer->port();
        ASSERT_NE(port, 0);
    }
    std::vector<HostAddress> list;
    for (int family : c.addresses) list.push_back(Loopback(family));
    const int connected = ConnectToFirst(list.data(), static_cast<int>(list.size()), port);
    if (c.connected < 0) {
        EXPECT_EQ(connected, 0);
        EXPECT_EQ(ScreenLines(), Lines{"Can't open connection."});  // once, for the last
    } else {
        EXPECT_EQ(connected, 1);
        EXPECT_EQ(connection.address, list[c.connected]);
        EXPECT_EQ(ScreenLines(), Lines{});
    }
    CloseConnection(connection);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ConnectOrder,
    testing::Values(TryCase{"FirstTakesIt", AF_INET6, {AF_INET6, AF_INET}, 0},
                    TryCase{"Ipv6RefusedThenIpv4", AF_INET, {AF_INET6, AF_INET}, 1},
                    TryCase{"Ipv4RefusedThenIpv6", AF_INET6, {AF_INET, AF_INET6}, 1},
                    TryCase{"NoneTakesIt", 0, {AF_INET6, AF_INET}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
