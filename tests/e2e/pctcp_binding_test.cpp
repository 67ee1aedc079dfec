// The PC/TCP binding against real sockets on 127.0.0.1: the kernel presence test over the
// hosted PC's interrupt vectors, the exit handler, and the socket calls the session makes.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/pctcp/pctcp.h"
#include "pc/ansi_driver.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "tests/pc/pc_fixture.h"
#include "tests/support/tcp_peer.h"

namespace {

std::string ScreenText() {
    std::string text;
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) text += static_cast<char>(pc::screen.At(r, c).ch);
        text += '\n';
    }
    return text;
}

// A listening socket on 127.0.0.1 (or ::1) and the port it took.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    explicit Listener(int family = AF_INET) {
        fd = socket(family, SOCK_STREAM, 0);
        sockaddr_storage a;
        const socklen_t length = testing_support::LoopbackAddress(family, 0, &a);
        bind(fd, reinterpret_cast<sockaddr*>(&a), length);
        listen(fd, 1);
        port = testing_support::BoundPort(fd);
    }
    ~Listener() { close(fd); }
    int Accept() const { return accept(fd, nullptr, nullptr); }
};

// A port on 127.0.0.1 that nothing listens on.
uint16_t ClosedPort() {
    Listener l;
    return l.port;  // closed again when l goes
}

HostAddress Ipv6Address(const char* text, uint32_t scopeId = 0) {
    HostAddress address;
    address.family = HostAddress::Family::kIpv6;
    inet_pton(AF_INET6, text, address.ipv6);
    address.scopeId = scopeId;
    return address;
}

const HostAddress kIpv4Loopback = Ipv4Address(0x7F000001);
const HostAddress kIpv6Loopback = Ipv6Address("::1");

bool ReadableWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

class PctcpTest : public PcTest {
  protected:
    void SetUp() override {
        PcTest::SetUp();
        KernelVector = 0;
        connection = Connection{};
    }
    void TearDown() override {
        pc::RunExitHandlers();
        CloseConnection(connection);
        KernelVector = 0;
    }
    static void InstallKernelAt(uint8_t vector) {
        pc::SetInterruptHandlerBytes(vector, kKernelHandler, sizeof kKernelHandler);
    }
    // Connects the binding's connection to a fresh listener; returns the host's end.
    int ConnectedPeer(Listener& host, const HostAddress& address = kIpv4Loopback) {
        InstallKernelAt(0x61);
        EXPECT_NE(NetStart(), 0);
        EXPECT_NE(OpenConnection(connection, 0, address, host.port), 0);
        int16_t status = 1;
        EXPECT_EQ(WaitEstablished(connection, 0, &status), 0);
        EXPECT_EQ(status, 0);
        return host.Accept();
    }
};

TEST_F(PctcpTest, NoKernelIsReportedAndNothingIsRegistered) {
    EXPECT_EQ(NetStart(), 0);
    EXPECT_EQ(KernelVector, 0);
    EXPECT_NE(ScreenText().find("PC/TCP kernel not loaded."), std::string::npos);
}

struct VectorCase {
    const char* name;
    std::vector<uint8_t> vectors;  // each gets the kernel's handler
    int offset;                    // where the signature sits in the handler
    int found;                     // what NetStart returns
};

class KernelPresenceTest : public PctcpTest, public ::testing::WithParamInterface<VectorCase> {};

TEST_P(KernelPresenceTest, FindsTheFirstSignatureInRange) {
    const VectorCase& c = GetParam();
    for (uint8_t v : c.vectors) {
        uint8_t handler[16] = {};
        std::memcpy(handler + c.offset, "TCPTSR", 6);
        pc::SetInterruptHandlerBytes(v, handler, sizeof handler);
    }
    EXPECT_EQ(NetStart(), c.found);
    EXPECT_EQ(KernelVector, c.found);
}

INSTANTIATE_TEST_SUITE_P(Vectors, KernelPresenceTest,
                         ::testing::Values(VectorCase{"At60h", {0x60}, 3, 0x60},
                                           VectorCase{"At20h", {0x20}, 3, 0x20},
                                           VectorCase{"AtDFh", {0xDF}, 3, 0xDF},
                                           VectorCase{"AtE0h", {0xE0}, 3, 0},
                                           VectorCase{"At1Fh", {0x1F}, 3, 0},
                                           VectorCase{"FirstWins", {0x61, 0x30}, 3, 0x30},
                                           VectorCase{"WrongOffset", {0x60}, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PctcpTest, ExtendedBreakIsSwitchedOffAndPutBackAtExit) {
    InstallKernelAt(0x61);
    pc::DosSetExtendedBreak(true);
    ASSERT_NE(NetStart(), 0);
    EXPECT_FALSE(pc::DosGetExtendedBreak());
    pc::RunExitHandlers();
    EXPECT_TRUE(pc::DosGetExtendedBreak());
}

TEST_F(PctcpTest, ExtendedBreakLeftOffWhenItWasOff) {
    InstallKernelAt(0x61);
    pc::DosSetExtendedBreak(false);
    ASSERT_NE(NetStart(), 0);
    pc::RunExitHandlers();
    EXPECT_FALSE(pc::DosGetExtendedBreak());
}

TEST_F(PctcpTest, LibraryCallWithoutKernelEndsTheProgram) {
    // The console output is copied to stderr, where the death test can read it.
    auto callWithoutKernel = [] {
        static std::string console;
        pc::TapConsoleOutput(&console);
        pc::DosRegisterExitHandler([] { std::fputs(console.c_str(), stderr); });
        char host[] = "127.0.0.1";
        HostAddress found;
        ResolveHost(host, &found, 1);
    };
    EXPECT_EXIT(callWithoutKernel(), ::testing::ExitedWithCode(255),
                "PC/TCP resident module is not loaded; aborting program\\.\\.\\.\r\n");
}

// The library's handlers once the kernel is found: Ctrl+C ends with 1, abort with 3, both
// through the exit handlers (so the break checking is back on when they run).
TEST_F(PctcpTest, CtrlCAndAbortEndThroughTheExitPath) {
    InstallKernelAt(0x61);
    auto raiseAfterStart = [](int signal) {
        pc::DosSetExtendedBreak(true);
        pc::DosRegisterExitHandler(
            [] { std::fputs(pc::DosGetExtendedBreak() ? "break on" : "break off", stderr); });
        NetStart();
        std::raise(signal);
    };
    EXPECT_EXIT(raiseAfterStart(SIGINT), ::testing::ExitedWithCode(1), "^break on$");
    EXPECT_EXIT(raiseAfterStart(SIGABRT), ::testing::ExitedWithCode(3), "^break on$");
}

struct ResolveCase {
    const char* name;
    const char* text;
    std::vector<HostAddress> found;
};

void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << c.text;
}

class ResolveTest : public PctcpTest, public ::testing::WithParamInterface<ResolveCase> {};

// Every text goes to the resolver, dotted quads included; a text in brackets is an IPv6
// address only, never looked up.
TEST_P(ResolveTest, GivesTheResolversAddresses) {
    InstallKernelAt(0x61);
    ASSERT_NE(NetStart(), 0);
    std::string text = GetParam().text;
    HostAddress found[4];
    const int count = ResolveHost(text.data(), found, 4);
    EXPECT_EQ(std::vector<HostAddress>(found, found + count), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    HostTexts, ResolveTest,
    ::testing::Values(
        ResolveCase{"DottedQuad", "127.0.0.1", {kIpv4Loopback}},
        ResolveCase{"ShortDotted", "127.1", {kIpv4Loopback}},  // the resolver's inet_aton forms
        ResolveCase{"Ipv6", "::1", {kIpv6Loopback}},
        ResolveCase{"Bracketed", "[::1]", {kIpv6Loopback}},
        ResolveCase{"Ipv6Full", "2001:db8::17", {Ipv6Address("2001:db8::17")}},
        ResolveCase{"Ipv4Mapped", "::ffff:10.1.2.3", {Ipv6Address("::ffff:10.1.2.3")}},
        ResolveCase{"ZoneByName", "fe80::1%lo", {Ipv6Address("fe80::1", if_nametoindex("lo"))}},
        ResolveCase{"BracketedZone", "[fe80::1%1]", {Ipv6Address("fe80::1", 1)}},
        ResolveCase{"BracketedIpv4", "[127.0.0.1]", {}},
        ResolveCase{"BracketedName", "[localhost]", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PctcpTest, ResolvesNames) {
    InstallKernelAt(0x61);
    ASSERT_NE(NetStart(), 0);
    char name[] = "localhost";
    HostAddress found[4];
    const int count = ResolveHost(name, found, 4);
    EXPECT_NE(std::find(found, found + count, kIpv4Loopback), found + count);
}

TEST_F(PctcpTest, ConnectsOverIpv6) {
    Listener host(AF_INET6);
    const int peer = ConnectedPeer(host, kIpv6Loopback);
    ASSERT_GE(peer, 0);
    const uint8_t typed[] = {'o', 'k'};
    EXPECT_EQ(WriteAll(connection, typed, sizeof typed), 2);
    uint8_t got[4];
    ASSERT_TRUE(ReadableWithin(peer, 2000));
    EXPECT_EQ(recv(peer, got, sizeof got, 0), 2);
    close(peer);
}

TEST_F(PctcpTest, RefusedConnectIsAFailureNotATimeOut) {
    InstallKernelAt(0x61);
    ASSERT_NE(NetStart(), 0);
    ASSERT_NE(OpenConnection(connection, 0, kIpv4Loopback, ClosedPort()), 0);
    int16_t status = 0;
    EXPECT_EQ(WaitEstablished(connection, 0, &status), -1);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(connection.timedOut);
}

TEST_F(PctcpTest, BytesBothWaysAndThePeersClose) {
    Listener host;
    const int peer = ConnectedPeer(host);
    ASSERT_GE(peer, 0);

    EXPECT_EQ(ReceivePending(connection), 0);
    const uint8_t typed[] = {'l', 's', '\r', 0xFF};
    EXPECT_EQ(WriteAll(connection, typed, sizeof typed), 4);
    uint8_t got[16];
    ASSERT_TRUE(ReadableWithin(peer, 2000));
    ASSERT_EQ(recv(peer, got, sizeof got, 0), 4);
    EXPECT_EQ(std::memcmp(got, typed, 4), 0);

    ASSERT_EQ(send(peer, "abc", 3, 0), 3);
    ASSERT_TRUE(ReadableWithin(connection.handle, 2000));
    EXPECT_EQ(ReceivePending(connection), 1);
    uint8_t buffer[2048];
    EXPECT_EQ(ReadAvailable(connection, buffer, 2), 2);  // never more than asked
    EXPECT_EQ(ReadAvailable(connection, buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_EQ(ReceivePending(connection), 0);

    close(peer);
    ASSERT_TRUE(ReadableWithin(connection.handle, 2000));
    EXPECT_EQ(ReceivePending(connection), 1);  // the close counts as pending
    EXPECT_EQ(ReadAvailable(connection, buffer, sizeof buffer), 0);
}

// The transport's one result rule, as this binding adapts it: a write gives its length or 0,
// the connection counts as gone once a receive found the host's close, and every end of the
// record (close, wait, abort) releases it without waiting.
TEST_F(PctcpTest, TransportResultRule) {
    Listener host;
    const int peer = ConnectedPeer(host);
    ASSERT_GE(peer, 0);
    const uint8_t byte = 'x';
    EXPECT_EQ(WriteAll(connection, &byte, 0), 0);
    EXPECT_EQ(PollConnection(connection), 1);
    uint8_t buffer[16];
    EXPECT_EQ(ReadAvailable(connection, buffer, sizeof buffer), 0);  // nothing yet: no wait
    EXPECT_EQ(PollConnection(connection), 1);
    close(peer);
    ASSERT_TRUE(ReadableWithin(connection.handle, 2000));
    EXPECT_EQ(ReadAvailable(connection, buffer, sizeof buffer), 0);
    EXPECT_EQ(PollConnection(connection), 0);
    int16_t status = 7;
    EXPECT_EQ(WaitClosed(connection, 0, &status), 1);
    EXPECT_EQ(status, 7);  // untouched
    EXPECT_EQ(connection.handle, -1);
    AbortConnection(connection);  // nothing left to abort
    EXPECT_EQ(connection.handle, -1);
}

TEST_F(PctcpTest, AbortReleasesTheRecord) {
    Listener host;
    const int peer = ConnectedPeer(host);
    ASSERT_GE(peer, 0);
    AbortConnection(connection);
    EXPECT_EQ(connection.handle, -1);
    EXPECT_EQ(PollConnection(connection), 0);
    close(peer);
}

// A Telnet server sends its Synch (IAC DM) as urgent data, with the IAC urgent: the stream
// must keep it in its place, or the DM byte would show as text.
TEST_F(PctcpTest, UrgentDataStaysInTheStream) {
    Listener host;
    const int peer = ConnectedPeer(host);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(send(peer, "a", 1, 0), 1);
    ASSERT_EQ(send(peer, "\xff", 1, MSG_OOB), 1);
    ASSERT_EQ(send(peer, "\xf2^C", 3, 0), 3);
    std::string got;
    uint8_t buffer[16];
    while (got.size() < 5 && ReadableWithin(connection.handle, 2000)) {
        const int n = ReadAvailable(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(reinterpret_cast<char*>(buffer), n);
    }
    EXPECT_EQ(got, "a\xff\xf2^C");
    close(peer);
}

TEST_F(PctcpTest, WriteToAResetConnectionFailsWithoutKillingTheProgram) {
    Listener host;
    const int peer = ConnectedPeer(host);
    ASSERT_GE(peer, 0);
    linger reset{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(peer);
    const uint8_t byte = 'x';
    int result = 1;
    // The first send may still be taken before the reset is seen; a later one fails.
    for (int i = 0; i < 50 && result != 0; ++i) {
        result = WriteAll(connection, &byte, 1);
        if (result != 0) usleep(10000);
    }
    EXPECT_EQ(result, 0);
}

TEST_F(PctcpTest, ExitHandlerClosesTheOpenConnectionInAnOrderlyWay) {
    Listener host;
    const int peer = ConnectedPeer(host);
    ASSERT_GE(peer, 0);
    // Unread data at the client must not turn its close into a reset.
    ASSERT_EQ(send(peer, "unread", 6, 0), 6);
    ASSERT_TRUE(ReadableWithin(connection.handle, 2000));
    pc::RunExitHandlers();
    EXPECT_EQ(connection.handle, -1);
    ASSERT_TRUE(ReadableWithin(peer, 2000));
    uint8_t buffer[16];
    EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), 0);  // FIN, not ECONNRESET
    close(peer);
}

}  // namespace
