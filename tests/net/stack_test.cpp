// The packet-driver stack and its transport operations against hand-built frames through a fake
// frame device: what goes out on the wire, what the screen shows, what the operations give.
#include "net/wattcp/stack.h"

#include <gtest/gtest.h>
#include <lwip/priv/tcp_priv.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "net/wattcp/dns.h"
#include "net/wattcp/messages.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/wattcp.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_frame_device.h"
#include "tty/tty.h"
#include "tunables.h"

namespace {

using namespace testing_support;

constexpr uint32_t kOwn = 0x0A000002;      // 10.0.0.2
constexpr uint32_t kMask = 0xFFFFFF00;     // 255.255.255.0
constexpr uint32_t kGateway = 0x0A000001;  // 10.0.0.1
constexpr uint32_t kNear = 0x0A000009;     // 10.0.0.9, on the own subnet
constexpr uint32_t kFar = 0xC0000207;      // 192.0.2.7, through the gateway
constexpr Mac kGatewayMac = {{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}};
constexpr Mac kNearMac = {{0x02, 0x66, 0x77, 0x88, 0x99, 0xAA}};
constexpr uint16_t kPort = 2323;
constexpr uint32_t kHostIsn = 5000;

std::string ScreenText() {
    std::string text;
    for (int row = 0; row < pc::screen.rows; ++row) {
        for (int col = 0; col < pc::screen.cols; ++col) text += char(pc::screen.At(row, col).ch);
    }
    return text;
}

bool IsTcp(const Bytes& frame) {
    TcpSegment s;
    return ReadTcp(frame, &s);
}

std::vector<TcpSegment> SentSegments() {
    std::vector<TcpSegment> segments;
    for (const Bytes& frame : Device().sent) {
        TcpSegment s;
        if (ReadTcp(frame, &s)) segments.push_back(s);
    }
    return segments;
}

// Lets the stack run its timers for so long.
void RunStackFor(uint32_t ms) {
    const wattcp::Deadline end = wattcp::Deadline::In(ms);
    while (!end.Passed()) wattcp::StackWait(end.LeftMs());
}

// The far end of one connection: ARP answered for the near host and the gateway, the SYN
// answered as the test says, and segments built with the right numbers.
class StackTest : public testing::Test {
  protected:
    FakeClock clock;
    void SetUp() override {
        pc::BootHeadless();
        StartFakeStack(kOwn, kMask, kGateway);
        Device().sent.clear();  // the announcements of the address coming up
        Device().responder = [this](const Bytes& frame) { Respond(frame); };
    }
    void TearDown() override {
        AbortConnection(connection);
        StopFakeStack();
    }

    void Respond(const Bytes& frame) {
        for (auto [ip, mac] : {std::pair{kNear, nearMac}, std::pair{kGateway, kGatewayMac}}) {
            if (answerArp && IsArpRequestFor(frame, ip)) {
                Device().Inject(ArpReply(mac, ip, SourceMac(frame), kOwn));
            }
        }
        TcpSegment s;
        if (!ReadTcp(frame, &s)) return;
        if (s.flags & kSyn) {
            clientPort = s.sourcePort;
            clientNext = s.seq + 1;
            if (synAnswer == kSyn) {
                Host(kSyn | kAck, {}, synMss);
                hostNext = kHostIsn + 1;
            } else if (synAnswer == kRst) {
                Host(kRst | kAck, {});
            }
        } else if (hostWindow > 0) {  // a closed window takes nothing
            clientNext = s.seq + static_cast<uint32_t>(s.data.size()) + ((s.flags & kFin) ? 1 : 0);
        }
    }

    // A segment from the host to the client, numbered from what has gone before.
    void Host(uint8_t flags, const std::string& data, uint16_t mss = 0) {
        TcpSegment s;
        s.sourcePort = kPort;
        s.destinationPort = clientPort;
        s.seq = (flags & kSyn) ? kHostIsn : hostNext;
        s.ack = clientNext;
        s.flags = flags;
        s.window = hostWindow;
        s.mssOption = mss;
        s.sackPermitted = hostSack && (flags & kSyn);
        s.data.assign(data.begin(), data.end());
        hostNext += static_cast<uint32_t>(data.size()) + ((flags & kFin) ? 1 : 0);
        Device().Inject(EthernetFrame(kDeviceMac, peerMac, kTypeIpv4,
                                      Ipv4Packet(peer, kOwn, kProtoTcp, TcpBytes(s, peer, kOwn))));
    }

    // Open and establish to the near host.
    void Establish() {
        ASSERT_NE(OpenConnection(connection, 0, Ipv4Address(peer), kPort), 0);
        int16_t status = 7;
        ASSERT_EQ(WaitEstablished(connection, 2, &status), 0);
        ASSERT_EQ(status, 0);
    }

    std::string ReadAll() {
        std::string text;
        uint8_t buffer[64];
        for (int n; (n = ReadAvailable(connection, buffer, 5)) > 0;)
            text.append(buffer, buffer + n);
        return text;
    }

    bool answerArp = true;
    uint8_t synAnswer = kSyn;
    uint16_t synMss = 1460;
    bool hostSack = false;  // the SYN's answer offers selective acknowledgements
    uint16_t hostWindow = 0xFFFF;
    Mac nearMac = kNearMac;  // where the near host answers ARP from
    uint32_t peer = kNear;
    Mac peerMac = kNearMac;
    uint16_t clientPort = 0;
    uint32_t clientNext = 0;
    uint32_t hostNext = 0;
};

TEST_F(StackTest, NextHopFollowsTheRouteTable) {
    wattcp::stackSettings.routes[0] = {0x0A000003, 0xC0A80500, 0xFFFFFF00};  // 192.168.5.0/24
    wattcp::stackSettings.routes[1] = {kGateway, 0, 0};                      // default
    wattcp::stackSettings.routeCount = 2;
    EXPECT_EQ(wattcp::NextHop(kNear), kNear);
    EXPECT_EQ(wattcp::NextHop(0xC0A80509), 0x0A000003u);
    EXPECT_EQ(wattcp::NextHop(kFar), kGateway);
    wattcp::stackSettings.routeCount = 0;
    EXPECT_EQ(wattcp::NextHop(kFar), 0u);
}

// The SYN leaves only once the next hop's address is known, and goes to that hop's MAC with the
// real destination in its IP header.
TEST_F(StackTest, OpenAsksArpForTheNextHop) {
    ASSERT_NE(OpenConnection(connection, 0, Ipv4Address(kFar), kPort), 0);
    ASSERT_FALSE(Device().sent.empty());
    EXPECT_TRUE(IsArpRequestFor(Device().sent.front(), kGateway));
    const std::vector<Bytes> tcp = Device().Sent(IsTcp);
    ASSERT_EQ(tcp.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(tcp[0].begin(), tcp[0].begin() + 6),
              std::vector<uint8_t>(kGatewayMac.b, kGatewayMac.b + 6));
    SentIpv4 ip;
    ASSERT_TRUE(ReadIpv4(tcp[0], &ip));
    EXPECT_EQ(ip.destination, kFar);
    EXPECT_EQ(ip.source, kOwn);
    EXPECT_EQ(SentSegments()[0].flags, kSyn);
}

TEST_F(StackTest, OpenFailsWhenArpIsNeverAnswered) {
    answerArp = false;
    EXPECT_EQ(OpenConnection(connection, 0, Ipv4Address(kNear), kPort), 0);
    EXPECT_GE(Device().Sent([](const Bytes& f) { return IsArpRequestFor(f, kNear); }).size(), 2u);
    EXPECT_TRUE(Device().Sent(IsTcp).empty());
}

// The own address (and the loopback net) would take lwIP's loopback path: refused at once.
TEST_F(StackTest, OpenRefusesTheOwnAddress) {
    for (uint32_t address : {kOwn, 0x7F000001u}) {
        EXPECT_EQ(OpenConnection(connection, 0, Ipv4Address(address), kPort), 0);
    }
    EXPECT_TRUE(Device().sent.empty());
}

// The stack has no IPv6: such an address is refused before anything is sent.
TEST_F(StackTest, OpenRefusesAnIpv6Address) {
    HostAddress loopback;
    loopback.family = HostAddress::Family::kIpv6;
    loopback.ipv6[15] = 1;
    EXPECT_EQ(OpenConnection(connection, 0, loopback, kPort), 0);
    EXPECT_TRUE(Device().sent.empty());
}

TEST_F(StackTest, WaitEstablishedOnSynAck) {
    Establish();
    EXPECT_EQ(PollConnection(connection), 1);
}

TEST_F(StackTest, ResetAnswerGivesMinusOne) {
    synAnswer = kRst;
    ASSERT_NE(OpenConnection(connection, 0, Ipv4Address(peer), kPort), 0);
    int16_t status = 0;
    EXPECT_EQ(WaitEstablished(connection, 2, &status), -1);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(PollConnection(connection), 0);
}

TEST_F(StackTest, WaitEstablishedTimesOutAndLeavesKeys) {
    synAnswer = 0;
    pc::PushKey(0x1E61);
    ASSERT_NE(OpenConnection(connection, 0, Ipv4Address(peer), kPort), 0);
    int16_t status = 0;
    EXPECT_EQ(WaitEstablished(connection, 1, &status), -1);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(pc::KeysWaiting(), 1);
}

// Received data waits until read, in any piece size; the host's FIN then starts our close.
TEST_F(StackTest, ReadsWhatArrivedThenClosesAfterTheHost) {
    Establish();
    Host(kAck | kPsh, "hello ");
    Host(kAck | kPsh, "world");
    Host(kAck | kFin, "");
    EXPECT_EQ(PollConnection(connection), 1);
    EXPECT_EQ(ReadAll(), "hello world");
    const std::vector<TcpSegment> sent = SentSegments();
    EXPECT_TRUE(sent.back().flags & kFin);
    EXPECT_EQ(PollConnection(connection), 0);
    int16_t status = 5;
    EXPECT_EQ(WaitClosed(connection, 1, &status), 1);
    EXPECT_EQ(status, 5);  // nothing to wait for: left as it was
}

// The host's last bytes (a command that asks for an answer, then text) and its FIN in one
// burst: the read that takes the bytes leaves the connection open for the answer; only a read
// that finds nothing starts the close.
TEST_F(StackTest, LastBytesBeforeTheHostsCloseCanBeAnswered) {
    Establish();
    Host(kAck | kPsh, "\xff\xfd\x18text");
    Host(kAck | kFin, "");
    EXPECT_EQ(PollConnection(connection), 1);
    uint8_t buffer[64];
    EXPECT_EQ(ReadAvailable(connection, buffer, sizeof buffer), 7);
    const Bytes answer = {0xFF, 0xFB, 0x18};
    EXPECT_EQ(WriteAll(connection, answer.data(), 3), 3);
    EXPECT_EQ(PollConnection(connection), 1);
    EXPECT_EQ(SentSegments().back().data, answer);
    EXPECT_FALSE(SentSegments().back().flags & kFin);
    EXPECT_EQ(PollConnection(connection), 1);
    EXPECT_EQ(ReadAvailable(connection, buffer, sizeof buffer), 0);
    EXPECT_TRUE(SentSegments().back().flags & kFin);
    EXPECT_EQ(PollConnection(connection), 0);
}

// INACTIVE: nothing received for so long closes the connection.
TEST_F(StackTest, InactiveConnectionIsClosed) {
    wattcp::stackSettings.inactive = 1;
    Establish();
    const wattcp::Deadline deadline = wattcp::Deadline::In(4000);
    while (!deadline.Passed() && PollConnection(connection)) wattcp::StackWait(deadline.LeftMs());
    EXPECT_EQ(PollConnection(connection), 0);
    EXPECT_TRUE(SentSegments().back().flags & kFin);
}

// INACTIVE shorter than SOCKDELAY: the open ends when the stack drops the connection.
TEST_F(StackTest, InactiveEndsAnOpenThatIsNotAnswered) {
    wattcp::stackSettings.inactive = 1;
    synAnswer = 0;
    ASSERT_NE(OpenConnection(connection, 0, Ipv4Address(peer), kPort), 0);
    const uint32_t start = wattcp::StackClock();
    int16_t status = 0;
    EXPECT_EQ(WaitEstablished(connection, 30, &status), -1);
    EXPECT_EQ(status, -1);
    EXPECT_LT(wattcp::StackClock() - start, 10000u) << "waited for SOCKDELAY";
}

// The SYN offers the MSS setting (the host then sends no larger segments); 0 offers what an
// Ethernet frame carries.
TEST_F(StackTest, TheSynOffersTheMssSetting) {
    for (auto [setting, offered] :
         {std::pair{536, 536}, std::pair{1400, 1400}, std::pair{0, 1460}}) {
        wattcp::stackSettings.mss = static_cast<uint16_t>(setting);
        Device().sent.clear();
        ASSERT_NE(OpenConnection(connection, 0, Ipv4Address(peer), kPort), 0);
        const std::vector<TcpSegment> sent = SentSegments();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front().flags, kSyn);
        EXPECT_EQ(sent.front().mssOption, offered) << "MSS " << setting;
        AbortConnection(connection);
    }
}

// The connection's segments are bounded by the MSS setting, below what the host offered.
TEST_F(StackTest, MssBoundsTheSegmentsSent) {
    wattcp::stackSettings.mss = 536;
    Establish();
    const std::vector<uint8_t> data(3000, 'x');
    EXPECT_EQ(WriteAll(connection, data.data(), static_cast<int>(data.size())), 3000);
    EXPECT_EQ(PollConnection(connection), 1);
    size_t total = 0;
    for (const TcpSegment& s : SentSegments()) {
        EXPECT_LE(s.data.size(), 536u);
        total += s.data.size();
    }
    EXPECT_GT(total, 536u);
    EXPECT_EQ(WriteAll(connection, data.data(), 0), 0);
}

// The writes of one turn share their segments: pieces of a file fill whole segments (of the MSS
// setting's 1400 bytes), sent when the stack is polled, and a typed batch goes as one segment.
TEST_F(StackTest, WritesOfATurnFillWholeSegments) {
    Establish();
    const size_t before = SentSegments().size();
    const std::vector<uint8_t> piece(1000, 'x');
    for (int i = 0; i < 10; ++i) EXPECT_EQ(WriteAll(connection, piece.data(), 1000), 1000);
    EXPECT_EQ(SentSegments().size(), before) << "nothing goes out before the poll";
    std::vector<size_t> sizes;
    for (int round = 0; round < 10 && sizes.size() < 8; ++round) {
        const size_t seen = SentSegments().size();
        EXPECT_EQ(PollConnection(connection), 1);
        const std::vector<TcpSegment> sent = SentSegments();
        for (size_t i = seen; i < sent.size(); ++i) {
            if (!sent[i].data.empty()) sizes.push_back(sent[i].data.size());
        }
        Host(kAck, "");  // the host's window follows its acknowledgements
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{1400, 1400, 1400, 1400, 1400, 1400, 1400, 200}));
    EXPECT_EQ(WriteAll(connection, reinterpret_cast<const uint8_t*>("ls\r\n"), 4), 4);
    EXPECT_EQ(PollConnection(connection), 1);
    EXPECT_EQ(SentSegments().back().data, Bytes({'l', 's', '\r', '\n'}));
}

// A window that cuts a piece short takes whole segments' worth while acknowledgements are to
// come; the rest waits for them.
TEST_F(StackTest, AWindowCutTakesWholeSegments) {
    Establish();
    hostWindow = 4000;
    Host(kAck, "");
    EXPECT_EQ(PollConnection(connection), 1);
    const std::vector<uint8_t> data(10000, 'x');
    EXPECT_EQ(WriteAvailable(connection, data.data(), 10000), 2800);
    EXPECT_EQ(WriteAvailable(connection, data.data(), 10000), 0) << "1200 left: less than an MSS";
    EXPECT_EQ(PollConnection(connection), 1);
    EXPECT_EQ(SentSegments().back().data.size(), 1400u);
}

// A host that stops reading closes its window: nothing goes past it. lwIP would probe a closed
// window with the next byte it holds and number its acknowledgements after that byte from then
// on, and a host with a closed window drops such segments unread, acknowledgement and all: what
// it sends next waits for its retransmission back-off. The sends go on once the window opens.
TEST_F(StackTest, NothingGoesPastAClosedWindow) {
    Establish();
    hostWindow = 1000;
    Host(kAck, "");
    EXPECT_EQ(PollConnection(connection), 1);
    const std::vector<uint8_t> data(3000, 'x');
    EXPECT_EQ(WriteAvailable(connection, data.data(), 3000), 1000);
    EXPECT_EQ(PollConnection(connection), 1);
    hostWindow = 0;
    Host(kAck, "");  // the 1000 bytes taken, and no more
    EXPECT_EQ(PollConnection(connection), 1);
    const uint32_t edge = clientNext;
    EXPECT_EQ(WriteAvailable(connection, data.data(), 3000), 0);
    const size_t before = Device().sent.size();
    RunStackFor(2500);  // long enough for a window probe
    Host(kAck | kPsh, "still sending");
    EXPECT_EQ(PollConnection(connection), 1);
    EXPECT_EQ(ReadAll(), "still sending");
    RunStackFor(500);  // the delayed acknowledgement
    int acknowledgements = 0;
    for (size_t i = before; i < Device().sent.size(); ++i) {
        TcpSegment s;
        if (!ReadTcp(Device().sent[i], &s)) continue;
        EXPECT_EQ(s.seq, edge);
        EXPECT_TRUE(s.data.empty());
        acknowledgements += s.ack == hostNext ? 1 : 0;
    }
    EXPECT_GE(acknowledgements, 1);
    hostWindow = 4000;
    Host(kAck, "");
    EXPECT_EQ(PollConnection(connection), 1);
    EXPECT_EQ(WriteAvailable(connection, data.data(), 3000), 3000);
}

// lwIP's loss recovery as the project's patches make it (src/net/wattcp/lwip/patches): the
// first window of a transfer in flight, and the host's acknowledgements of it built by hand.
class RecoveryTest : public StackTest {
  protected:
    using Block = std::pair<uint32_t, uint32_t>;
    static constexpr uint32_t kSegment = 1400;  // the MSS setting's default

    // Establishes and hands the stack twenty segments' worth: what the first window lets go
    // is in `window`, by sequence number. A held time-out leaves only the acknowledgements
    // to act until one acknowledges new data.
    void SendFirstWindow(bool holdTimeOut) {
        Establish();
        Ack(clientNext);  // the first moves the window's edge: no duplicate
        if (holdTimeOut) connection.pcb->rto = 600;  // a minute of 100 ms ticks
        const std::vector<uint8_t> data(20 * kSegment, 'x');
        ASSERT_EQ(WriteAvailable(connection, data.data(), static_cast<int>(data.size())),
                  static_cast<int>(data.size()));
        mark = Device().sent.size();
        EXPECT_EQ(PollConnection(connection), 1);
        window = DataSentSince(mark);
        ASSERT_EQ(window.size(), 10u) << "the first window";
        mark = Device().sent.size();
    }

    std::vector<uint32_t> DataSentSince(size_t from) {
        std::vector<uint32_t> seqs;
        for (size_t i = from; i < Device().sent.size(); ++i) {
            TcpSegment s;
            if (ReadTcp(Device().sent[i], &s) && !s.data.empty()) seqs.push_back(s.seq);
        }
        return seqs;
    }

    // The first window's segments sent again since it went out, in order.
    std::vector<uint32_t> Resent() {
        std::vector<uint32_t> seqs;
        for (const uint32_t seq : DataSentSince(mark)) {
            if (seq <= window.back()) seqs.push_back(seq);
        }
        return seqs;
    }

    // The host holds segments first to last - 1 of the first window.
    Block Held(size_t first, size_t last) const {
        return {window[first], window[last - 1] + kSegment};
    }

    // An acknowledgement of all before `ack`, with SACK blocks and the window given (0: the
    // host's window).
    void Ack(uint32_t ack, std::vector<Block> blocks = {}, uint16_t windowSize = 0) {
        TcpSegment s;
        s.sourcePort = kPort;
        s.destinationPort = clientPort;
        s.seq = hostNext;
        s.ack = ack;
        s.flags = kAck;
        s.window = windowSize ? windowSize : hostWindow;
        s.sackBlocks = std::move(blocks);
        Device().Inject(EthernetFrame(kDeviceMac, peerMac, kTypeIpv4,
                                      Ipv4Packet(peer, kOwn, kProtoTcp, TcpBytes(s, peer, kOwn))));
        EXPECT_EQ(PollConnection(connection), 1);
    }

    bool InRecovery() const { return connection.pcb->flags & TF_INFR; }

    size_t mark = 0;
    std::vector<uint32_t> window;
};

// A transfer opens with ten segments (0005-initial-window-ten).
TEST_F(RecoveryTest, TheFirstWindowIsTenSegments) {
    SendFirstWindow(true);
}

// The SYN's round trip seeds the time-out (0004-rtt-from-the-syn): a segment lost at once is
// resent within a second, not after the 3 s an unmeasured connection waits.
TEST_F(RecoveryTest, TheSynsRoundTripSetsTheFirstTimeOut) {
    SendFirstWindow(false);
    const wattcp::Deadline deadline = wattcp::Deadline::In(1000);
    while (Resent().empty() && !deadline.Passed()) wattcp::StackWait(deadline.LeftMs());
    ASSERT_FALSE(Resent().empty());
    EXPECT_EQ(Resent().front(), window.front());
}

// A time-out after a fast retransmit ends the recovery and halves what was in flight, not the
// window the fast retransmit had cut already (0001-rto-halves-the-flight).
TEST_F(RecoveryTest, ATimeOutHalvesTheFlightAndEndsRecovery) {
    SendFirstWindow(false);
    for (int i = 0; i < 3; ++i) Ack(window[0]);
    ASSERT_EQ(Resent(), std::vector<uint32_t>{window[0]});
    ASSERT_TRUE(InRecovery());
    const wattcp::Deadline deadline = wattcp::Deadline::In(5000);
    while (Resent().size() < 2 && !deadline.Passed()) wattcp::StackWait(deadline.LeftMs());
    ASSERT_EQ(Resent().size(), 2u) << "no time-out";
    EXPECT_FALSE(InRecovery());
    EXPECT_EQ(connection.pcb->ssthresh, window.size() * kSegment / 2);
}

// Linux opens its window a little with each acknowledgement while its buffer grows: those that
// report newly held segments in SACK blocks still count as duplicates (0002-sack-scoreboard).
TEST_F(RecoveryTest, SackedDuplicatesCountThoughTheWindowMoves) {
    hostSack = true;
    hostWindow = 60000;
    SendFirstWindow(true);
    Ack(window[0], {Held(1, 2)}, 60001);
    Ack(window[0], {Held(1, 3)}, 60002);
    EXPECT_TRUE(Resent().empty());
    Ack(window[0], {Held(1, 4)}, 60003);
    EXPECT_EQ(Resent(), std::vector<uint32_t>{window[0]});
    EXPECT_TRUE(InRecovery());
}

// Every hole below what the host reports held is resent as soon as it shows, once
// (0003-recovery-resends-holes); the recovery lasts until all that was in flight is taken.
TEST_F(RecoveryTest, RecoveryResendsEachHoleOnce) {
    hostSack = true;
    SendFirstWindow(true);
    for (size_t held = 2; held <= 4; ++held) Ack(window[0], {Held(1, held)});
    Ack(window[0], {Held(5, 6), Held(1, 4)});
    Ack(window[0], {Held(5, 7), Held(1, 4)});
    Ack(window[0], {Held(5, 10), Held(1, 4)});
    EXPECT_EQ(Resent(), (std::vector<uint32_t>{window[0], window[4]}));
    Ack(window[4], {Held(5, 10)});
    EXPECT_TRUE(InRecovery()) << "a partial acknowledgement";
    EXPECT_EQ(Resent(), (std::vector<uint32_t>{window[0], window[4]}));
    Ack(window.back() + kSegment);
    EXPECT_FALSE(InRecovery());
}

// A host without selective acknowledgements: a partial acknowledgement shows the next hole,
// which goes at once (NewReno, 0003-recovery-resends-holes).
TEST_F(RecoveryTest, APartialAcknowledgementResendsTheNextHole) {
    SendFirstWindow(true);
    for (int i = 0; i < 5; ++i) Ack(window[0]);
    EXPECT_EQ(Resent(), std::vector<uint32_t>{window[0]});
    Ack(window[4]);
    EXPECT_EQ(Resent(), (std::vector<uint32_t>{window[0], window[4]}));
    EXPECT_TRUE(InRecovery());
    Ack(window.back() + kSegment);
    EXPECT_FALSE(InRecovery());
}

// Another machine's ARP that claims the own address is reported with its Ethernet address, once
// for each machine; a claim of another address, or the stack's own announcement, is none.
TEST_F(StackTest, AClaimOfTheOwnAddressIsReportedOncePerMachine) {
    constexpr Mac kOther = {{0x02, 0x99, 0x00, 0x00, 0x00, 0x01}};
    constexpr Mac kThird = {{0x02, 0x99, 0x00, 0x00, 0x00, 0x03}};
    const struct {
        Bytes frame;
        bool reported;
        Mac mac;
    } cases[] = {
        {ArpReply(kOther, kOwn, kDeviceMac, kOwn), true, kOther},
        {ArpReply(kOther, kOwn, kDeviceMac, kOwn), false, {}},        // the same machine again
        {ArpReply(kThird, kOwn, kBroadcastMac, kOwn), true, kThird},  // gratuitous, another one
        {ArpReply(kOther, kNear, kDeviceMac, kOwn), false, {}},
        {ArpReply(kDeviceMac, kOwn, kBroadcastMac, kOwn), false, {}},
    };
    for (const auto& c : cases) {
        Device().Inject(c.frame);
        wattcp::StackPoll();
        uint8_t mac[6] = {};
        ASSERT_EQ(wattcp::TakeAddressConflict(mac), c.reported);
        if (c.reported) {
            EXPECT_TRUE(std::equal(mac, mac + 6, c.mac.b));
        }
        EXPECT_FALSE(wattcp::TakeAddressConflict(mac)) << "reported twice";
    }
}

// A host that moved to another Ethernet address while the connection was idle: after two
// resends without an answer the next hop is asked for again, and the resends go to where the
// answer says.
TEST_F(StackTest, ResendsAskForAHostThatMoved) {
    static constexpr Mac kMoved = {{0x02, 0x66, 0x77, 0x88, 0x99, 0xBB}};
    Establish();
    nearMac = kMoved;
    Device().sent.clear();
    const uint8_t command[] = {'l', 's', '\r', '\n'};
    EXPECT_EQ(WriteAll(connection, command, 4), 4);
    const auto toMoved = [] {
        for (const Bytes& frame : Device().sent) {
            if (IsTcp(frame) && std::equal(kMoved.b, kMoved.b + 6, frame.begin())) return true;
        }
        return false;
    };
    const wattcp::Deadline deadline = wattcp::Deadline::In(8000);
    while (!toMoved() && !deadline.Passed() && PollConnection(connection)) {
        wattcp::StackWait(deadline.LeftMs());
    }
    ASSERT_TRUE(toMoved()) << "the resends never reached the host's new address";
    int sentBeforeAsking = 0;
    for (const Bytes& frame : Device().sent) {
        if (IsArpRequestFor(frame, kNear)) break;
        sentBeforeAsking += IsTcp(frame) ? 1 : 0;
    }
    EXPECT_EQ(sentBeforeAsking, 1 + tunables::kResendsBeforeArp);
}

TEST_F(StackTest, WriteAfterResetGivesZero) {
    Establish();
    Host(kRst | kAck, "");
    EXPECT_EQ(PollConnection(connection), 0);
    const uint8_t byte = 'a';
    EXPECT_EQ(WriteAll(connection, &byte, 1), 0);
}

TEST_F(StackTest, AbortSendsReset) {
    Establish();
    AbortConnection(connection);
    EXPECT_TRUE(SentSegments().back().flags & kRst);
    EXPECT_EQ(PollConnection(connection), 0);
}

// A destination-unreachable report about our connection is shown and ends the connection; one
// with a bad checksum is reported as such and changes nothing.
TEST_F(StackTest, IcmpReportsOnTheScreen) {
    Establish();
    const Bytes syn = Device().Sent(IsTcp).front();
    SentIpv4 quoted;
    ASSERT_TRUE(ReadIpv4(syn, &quoted));
    Bytes body = quoted.header;
    body.insert(body.end(), quoted.payload.begin(), quoted.payload.begin() + 8);
    auto icmpFrame = [&](bool badChecksum) {
        return EthernetFrame(
            kDeviceMac, kGatewayMac, kTypeIpv4,
            Ipv4Packet(kGateway, kOwn, kProtoIcmp, IcmpBytes(3, 3, body, badChecksum)));
    };

    Device().Inject(icmpFrame(true));
    EXPECT_EQ(PollConnection(connection), 1);
    EXPECT_NE(ScreenText().find("ICMP received with bad checksum"), std::string::npos);
    EXPECT_EQ(ScreenText().find("ICMP: "), std::string::npos);

    Device().Inject(icmpFrame(false));
    EXPECT_EQ(PollConnection(connection), 0);
    EXPECT_NE(ScreenText().find("ICMP: Port Unreachable"), std::string::npos);
}

TEST_F(StackTest, IcmpTextsByTypeAndCode) {
    struct Case {
        uint8_t type, code;
        const char* text;  // nullptr: nothing shown
    };
    const Case cases[] = {
        {3, 0, "Network Unreachable"},
        {3, 4, "Fragmentation needed and DF set"},
        {3, 6, nullptr},
        {4, 0, "Source Quench"},
        {5, 3, "Redirect for TOS and Host"},
        {11, 1, "Frag ReAsm time exceeded"},
        {12, 0, "IP Parameter problem"},
        {14, 0, "Timestamp reply"},
        {16, 0, "Info reply"},
        {0, 0, nullptr},
    };
    for (const Case& c : cases) {
        pc::ResetScreen(25, 80);
        Device().Inject(EthernetFrame(
            kDeviceMac, kGatewayMac, kTypeIpv4,
            Ipv4Packet(kGateway, kOwn, kProtoIcmp, IcmpBytes(c.type, c.code, Bytes(28, 0)))));
        DeliverInjected();
        const std::string shown = ScreenText();
        if (c.text) {
            EXPECT_NE(shown.find(std::string("ICMP: ") + c.text), std::string::npos)
                << int(c.type) << "/" << int(c.code);
        } else {
            EXPECT_EQ(shown.find("ICMP"), std::string::npos) << int(c.type) << "/" << int(c.code);
        }
    }
}

// An echo request is answered by the stack without a message.
TEST_F(StackTest, EchoRequestIsAnsweredQuietly) {
    Device().Inject(EthernetFrame(kDeviceMac, kNearMac, kTypeIpv4,
                                  Ipv4Packet(kNear, kOwn, kProtoIcmp, IcmpBytes(8, 0, {1, 2}))));
    DeliverInjected();
    wattcp::StackPoll();
    SentIpv4 reply;
    ASSERT_FALSE(Device().sent.empty());
    ASSERT_TRUE(ReadIpv4(Device().sent.back(), &reply));
    EXPECT_EQ(reply.destination, kNear);
    EXPECT_EQ(reply.payload[0], 0);  // echo reply
    EXPECT_EQ(ScreenText().find("ICMP"), std::string::npos);
}

// A UDP-Lite packet whose checksum coverage lies far beyond its end (lwIP's check of it would
// end the program) is dropped unanswered; the stack goes on answering.
TEST_F(StackTest, UdpLiteIsDropped) {
    constexpr uint8_t kProtoUdpLite = 136;
    const Bytes udpLite = {0x04, 0x00, 0x00, 0x17, 0xFF, 0xFF, 0x00, 0x00, 'x', 'y'};
    Device().Inject(EthernetFrame(kDeviceMac, kNearMac, kTypeIpv4,
                                  Ipv4Packet(kNear, kOwn, kProtoUdpLite, udpLite)));
    DeliverInjected();
    wattcp::StackPoll();
    EXPECT_TRUE(Device().sent.empty());
    Device().Inject(EthernetFrame(kDeviceMac, kNearMac, kTypeIpv4,
                                  Ipv4Packet(kNear, kOwn, kProtoIcmp, IcmpBytes(8, 0, {}))));
    DeliverInjected();
    wattcp::StackPoll();
    SentIpv4 reply;
    ASSERT_FALSE(Device().sent.empty());
    ASSERT_TRUE(ReadIpv4(Device().sent.back(), &reply));
    EXPECT_EQ(reply.payload[0], 0);  // echo reply
}

// No wire can carry IPv4 from the loopback net or from the own address, and lwIP would answer
// it through its loopback path (which ends the program): such frames are dropped unanswered,
// the connection goes on, and the stack still answers others.
TEST_F(StackTest, FramesFromLoopbackOrTheOwnAddressAreDropped) {
    Establish();
    Device().sent.clear();
    TcpSegment syn;
    syn.sourcePort = 4444;
    syn.destinationPort = 23;
    syn.seq = 77;
    syn.flags = kSyn;
    for (uint32_t source : {0x7F000001u, 0x7F0000FEu, kOwn}) {
        Device().Inject(EthernetFrame(kDeviceMac, kNearMac, kTypeIpv4,
                                      Ipv4Packet(source, kOwn, kProtoIcmp, IcmpBytes(8, 0, {1}))));
        Device().Inject(
            EthernetFrame(kDeviceMac, kNearMac, kTypeIpv4,
                          Ipv4Packet(source, kOwn, kProtoTcp, TcpBytes(syn, source, kOwn))));
        Device().Inject(EthernetFrame(
            kDeviceMac, kNearMac, kTypeIpv4,
            Ipv4Packet(source, kOwn, kProtoUdp, UdpBytes(4444, 9, {1, 2}, source, kOwn))));
    }
    DeliverInjected();
    EXPECT_EQ(PollConnection(connection), 1);
    EXPECT_TRUE(Device().sent.empty());
    Device().Inject(EthernetFrame(kDeviceMac, kNearMac, kTypeIpv4,
                                  Ipv4Packet(kNear, kOwn, kProtoIcmp, IcmpBytes(8, 0, {1}))));
    DeliverInjected();
    ASSERT_EQ(Device().sent.size(), 1u);
    SentIpv4 reply;
    ASSERT_TRUE(ReadIpv4(Device().sent.back(), &reply));
    EXPECT_EQ(reply.destination, kNear);
}

// Name servers on the loopback net or at the own address cannot be asked: the look-up fails
// at once without sending anything (it ended the program before), and the next server is
// asked.
TEST_F(StackTest, UnusableNameServersAreSkipped) {
    wattcp::stackSettings.nameServers[0] = 0x7F000035;  // 127.0.0.53
    wattcp::stackSettings.nameServers[1] = 0x7F000001;
    wattcp::stackSettings.nameServers[2] = kOwn;
    wattcp::stackSettings.nameServerCount = 3;
    EXPECT_EQ(wattcp::LookUpName("host"), 0u);
    EXPECT_TRUE(Device().sent.empty());
    wattcp::stackSettings.nameServers[3] = kNear;
    wattcp::stackSettings.nameServerCount = 4;
    wattcp::stackSettings.domainTimeout = 1;
    EXPECT_EQ(wattcp::LookUpName("host"), 0u);  // kNear never answers
    const std::vector<Bytes> queries = Device().Sent([](const Bytes& frame) {
        SentIpv4 ip;
        return ReadIpv4(frame, &ip) && ip.protocol == kProtoUdp;
    });
    ASSERT_FALSE(queries.empty());
    for (const Bytes& query : queries) {
        SentIpv4 ip;
        ASSERT_TRUE(ReadIpv4(query, &ip));
        EXPECT_EQ(ip.destination, kNear);
    }
}

// Where the device has an address of this machine (the embedded network's), 127.0.0.1 and
// localhost are it; the rest of the loopback net stays refused. Without one (the fixture's
// device) localhost is a name like any other.
TEST_F(StackTest, LoopbackMeansThisMachineWhereTheDeviceHasOne) {
    char localhost[] = "localhost";
    HostAddress found;
    EXPECT_EQ(ResolveHost(localhost, &found, 1), 0);  // no name servers
    StopFakeStack();
    static wattcp::PacketDriver standsForThisMachine;  // the stack keeps it until TearDown
    standsForThisMachine = fakeDriver;
    standsForThisMachine.thisMachine = kNear;
    StartFakeStack(kOwn, kMask, kGateway, standsForThisMachine);
    Device().responder = [this](const Bytes& frame) { Respond(frame); };
    ASSERT_EQ(ResolveHost(localhost, &found, 1), 1);
    EXPECT_EQ(found, Ipv4Address(kNear));
    EXPECT_EQ(OpenConnection(connection, 0, Ipv4Address(0x7F000002), kPort), 0);
    ASSERT_NE(OpenConnection(connection, 0, Ipv4Address(0x7F000001), kPort), 0);
    const std::vector<Bytes> tcp = Device().Sent(IsTcp);
    ASSERT_EQ(tcp.size(), 1u);
    SentIpv4 ip;
    ASSERT_TRUE(ReadIpv4(tcp[0], &ip));
    EXPECT_EQ(ip.destination, kNear);
    int16_t status = 0;
    EXPECT_EQ(WaitEstablished(connection, 2, &status), 0);
}

// The hook sees IPv4 frames before the stack and may take them; IPv6 frames go nowhere.
TEST_F(StackTest, FrameHookSeesIpv4First) {
    static int seen;
    seen = 0;
    wattcp::SetFrameHook([](const uint8_t*, int) {
        ++seen;
        return true;
    });
    const Bytes echo = Ipv4Packet(kNear, kOwn, kProtoIcmp, IcmpBytes(8, 0, {}));
    Device().Inject(EthernetFrame(kDeviceMac, kNearMac, kTypeIpv4, echo));
    Device().Inject(EthernetFrame(kDeviceMac, kNearMac, kTypeIpv6, echo));
    DeliverInjected();
    wattcp::SetFrameHook(nullptr);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(Device().sent.empty());  // the taken echo request was never answered
}

// Start-up failures of the device: each message, then "Program halted" and status 1.

void PrintScreenAtExit() {
    pc::DosRegisterExitHandler([] { fputs(ScreenText().c_str(), stderr); });
}

TEST(StackStart, FailuresHaltTheProgram) {
    struct Case {
        int driverClass;
        int openError;
        bool addressReadable;
        const char* message;
    };
    const Case cases[] = {
        {3, 0, true, "ERROR: only ethernet packet drivers allowed"},
        {wattcp::kClassEthernet, 0x0A, true, "ERROR # 0x0A accessing packet driver"},
        {wattcp::kClassEthernet, wattcp::kDriverRefusesStack, true,
         "ERROR initializing packet driver"},
        {wattcp::kClassEthernet, 0, false, "ERROR # reading ethernet address"},
    };
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const Case& c : cases) {
        wattcp::PacketDriver driver = fakeDriver;
        driver.driverClass = c.driverClass;
        EXPECT_EXIT(
            {
                pc::BootHeadless();
                Device().openError = c.openError;
                Device().addressReadable = c.addressReadable;
                PrintScreenAtExit();
                wattcp::StartStack(driver);
            },
            testing::ExitedWithCode(1), std::string(c.message) + ".*Program halted");
    }
}

// During the network start-up Ctrl+C, Ctrl+Break and an interrupt from outside end the program
// with 3 and the driver given back; other keys end nothing.
TEST(StartupBreak, EndsTheProgramWithThree) {
    enum class Break { kCtrlC, kCtrlBreak, kSignal };
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (Break way : {Break::kCtrlC, Break::kCtrlBreak, Break::kSignal}) {
        EXPECT_EXIT(
            {
                pc::BootHeadless();
                tty::InstallSignalHandlers();
                pc::DosRegisterExitHandler([] {
                    fputs(ScreenText().c_str(), stderr);
                    if (!Device().open) fputs("[released]", stderr);
                });
                StartFakeStack(kOwn, kMask, 0);
                pc::DosRegisterExitHandler(NetShutdown);
                wattcp::BeginStartupBreakChecks();
                pc::PushKey(0x1E61);
                wattcp::StackWait(10);  // an ordinary key ends nothing
                if (way == Break::kCtrlC) pc::PushKey(0x2E03);
                if (way == Break::kCtrlBreak) pc::PushKey(0x0000);
                if (way == Break::kSignal) raise(SIGINT);
                wattcp::StackWait(1000);
                fputs("[went on]", stderr);
                std::_Exit(0);
            },
            testing::ExitedWithCode(3),
            "Terminating program.*abnormal program termination.*\\[released\\]");
    }
}

TEST(StackStop, ReleaseFailureIsReported) {
    pc::BootHeadless();
    StartFakeStack(kOwn, kMask, 0);
    Device().releases = false;
    wattcp::StopStack();
    EXPECT_NE(ScreenText().find("ERROR releasing packet driver for IP"), std::string::npos);
    StopFakeStack();
}

// A serial-line driver is accepted.
TEST(StackStart, SerialLineClassIsAccepted) {
    pc::BootHeadless();
    wattcp::PacketDriver driver = fakeDriver;
    driver.driverClass = wattcp::kClassSerialLine;
    wattcp::StartStack(driver);
    EXPECT_TRUE(Device().open);
    wattcp::StopStack();
    EXPECT_FALSE(Device().open);
    Device().Reset();
}

}  // namespace
