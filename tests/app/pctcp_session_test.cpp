// The PC/TCP session against a scripted peer on 127.0.0.1, through the host-socket binding:
// what the screen shows, what the peer received, and the session's result.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The exit status of a child that could make no network namespace.
constexpr int kNoNamespace = 77;

// Brings up the loopback device of the current network namespace (with it 127.0.0.1).
bool LoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

// Runs `body` in a child process with a network namespace of its own (a user namespace too
// where only that allows it), so that port 23 is free and nothing outside answers; gives back
// what `body` returns, or nothing when no namespace can be made here.
std::optional<std::string> InOwnNetwork(std::string (*body)()) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::string("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            _exit(kNoNamespace);
        const std::string result = LoopbackUp() ? body() : "no loopback";
        const bool written =
            write(pipeEnds[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            result.append(buffer, static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return std::string("no child");
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) return std::nullopt;
    return result;
}

// In a network namespace of its own, so that port 23 is there to take.
TEST_F(PcTcpSession, Port23OpensTheNegotiation) {
    const std::optional<std::string> result = InOwnNetwork([] {
        Peer peer("", 12, 23);
        if (peer.port() != 23) return std::string("port 23 cannot be bound");
        const int ended = RunSession("127.0.0.1", 23);
        return std::to_string(ended) + ':' + peer.Received();
    });
    if (!result) GTEST_SKIP() << "no network namespace can be made here";
    // The session ends as the host does; WILL TERMINAL-TYPE, DO 20, WONT ECHO, DO ECHO, before
    // anything else.
    EXPECT_EQ(*result, "1:\xff\xfb\x18\xff\xfd\x14\xff\xfc\x01\xff\xfd\x01");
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
