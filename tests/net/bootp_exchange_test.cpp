// BOOTP through a fake frame device: the request on the wire, the server's replies injected,
// what the settings hold afterwards, the repeats and the time-out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/wattcp/bootp.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_frame_device.h"

namespace {

using namespace testing_support;
using wattcp::stackSettings;

constexpr uint32_t kServer = 0x0A000043;  // 10.0.0.67, beside the start-up address 10.0.0.2
constexpr Mac kServerMac = {{0x02, 0x42, 0x00, 0x00, 0x00, 0x43}};
constexpr uint32_t kGiven = 0xC0A80714;  // 192.168.7.20

// A request the stack sent: to port 67, with its payload.
struct Request {
    Mac destinationMac;
    SentIpv4 ip;
    uint16_t sourcePort, destinationPort;
    Bytes bootp;
    // The transaction number, by which a reply is matched to its request.
    uint32_t xid() const { return Get(4, 4); }
    uint32_t seconds() const { return Get(8, 2); }
    // Reads up to four bytes, high byte first: 99, 130, 83, 99 give 0x63825363. The caller keeps
    // the range within the payload.
    uint32_t Get(size_t at, int bytes) const {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | bootp[at + i];
        return value;
    }
};

// False for other traffic, such as ARP. The request may be partly filled by then, so callers use
// it only after true.
bool ReadRequest(const Bytes& frame, Request* request) {
    if (!ReadIpv4(frame, &request->ip) || request->ip.protocol != kProtoUdp) return false;
    const Bytes& udp = request->ip.payload;
    // The UDP header is 8 bytes: both ports, the length and the checksum, two bytes each. The
    // BOOTP packet starts after it.
    request->sourcePort = static_cast<uint16_t>(udp[0] << 8 | udp[1]);
    request->destinationPort = static_cast<uint16_t>(udp[2] << 8 | udp[3]);
    if (request->destinationPort != 67) return false;
    std::memcpy(request->destinationMac.b, frame.data(), 6);
    request->bootp.assign(udp.begin() + 8, udp.end());
    return true;
}

// The server's reply to a request: the given address and these vendor tags after the cookie.
Bytes ReplyFrame(const Request& request, uint32_t given, const Bytes& tags) {
    // Starting from a copy of the request makes the transaction number and the card address match
    // by themselves. A test that wants a mismatch changes the request before passing it in.
    Bytes bootp = request.bootp;
    bootp[0] = 2;
    for (int i = 0; i < 4; ++i) bootp[16 + i] = static_cast<uint8_t>(given >> (24 - 8 * i));
    // Keeps the 236 fixed bytes and the four of the cookie, and drops the request's own end tag
    // and padding so that the new tags follow the cookie directly.
    bootp.resize(240);
    bootp.insert(bootp.end(), tags.begin(), tags.end());
    // Broadcast, since the client has no address of its own yet.
    const uint32_t to = 0xFFFFFFFF;
    return EthernetFrame(kBroadcastMac, kServerMac, kTypeIpv4,
                         Ipv4Packet(kServer, to, kProtoUdp, UdpBytes(67, 68, bootp, kServer, to)));
}

const Bytes kTags = {1,   4, 255, 255, 255, 0,   3,   4, 192, 168, 7, 1,   6,   4,   192,
                     168, 7, 53,  8,   4,   192, 168, 7, 17,  12,  3, 'p', 'c', '7', 255};

// Rows are joined without a break, so a message that runs over the edge of a row is still found.
std::string ScreenText() {
    std::string text;
    for (int row = 0; row < pc::screen.rows; ++row)
        for (int col = 0; col < pc::screen.cols; ++col) text += char(pc::screen.At(row, col).ch);
    return text;
}

// The stack up over the fake device as NetStart leaves it before BOOTP: the interface at
// 0.0.0.0, the settings from the card's address, and what a file gave.
class BootpExchange : public testing::Test {
  protected:
    FakeClock clock;
    void SetUp() override {
        pc::BootHeadless();
        wattcp::UsePacketDriver(&driver);
        wattcp::StartStack(driver);
        // These stand for what a settings file gave. They lie in 10.9.x.x, apart from the reply's
        // 192.168.7.x, so a test can tell where each entry came from.
        stackSettings.routes[0] = wattcp::Route{0x0A090901, 0x0A090000, 0xFFFF0000};
        stackSettings.routeCount = 1;
        stackSettings.nameServers[0] = 0x0A090935;
        stackSettings.nameServerCount = 1;
        std::strcpy(stackSettings.hostName, "fromfile");
        // Frames sent while the stack came up are not to be counted as the test's own.
        Device().sent.clear();
    }
    void TearDown() override { StopFakeStack(); }

    // Answers each request with the frames that make(request) gives.
    void Answer(std::function<std::vector<Bytes>(const Request&)> make) {
        // The responder holds its own copy of make, because it is called long after Answer has
        // returned. Frames are injected in the order given.
        Device().responder = [make](const Bytes& frame) {
            Request request;
            if (!ReadRequest(frame, &request)) return;
            for (const Bytes& reply : make(request)) Device().Inject(reply);
        };
    }

    std::vector<Request> Requests() const {
        std::vector<Request> requests;
        for (const Bytes& frame : Device().sent) {
            Request request;
            if (ReadRequest(frame, &request)) requests.push_back(request);
        }
        return requests;
    }

    // A copy of the shared fake driver, so a test can change its class without touching the
    // others. The stack is given its address, and as a member it lasts for the whole test.
    wattcp::PacketDriver driver = fakeDriver;
};

TEST_F(BootpExchange, BroadcastsTheRequestAndAppliesTheReplyAfterTheFile) {
    Answer([](const Request& r) { return std::vector<Bytes>{ReplyFrame(r, kGiven, kTags)}; });
    ASSERT_TRUE(wattcp::RunBootp());

    const std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Request& request = requests[0];
    EXPECT_EQ(std::memcmp(request.destinationMac.b, kBroadcastMac.b, 6), 0);
    EXPECT_EQ(request.ip.source, 0u);
    EXPECT_EQ(request.ip.destination, 0xFFFFFFFFu);
    EXPECT_EQ(request.sourcePort, 68);
    ASSERT_EQ(request.bootp.size(), 300u);
    EXPECT_EQ(request.bootp[0], 1);
    EXPECT_EQ(std::memcmp(&request.bootp[28], kDeviceMac.b, 6), 0);
    EXPECT_EQ(request.Get(236, 4), 0x63825363u);  // 99.130.83.99

    EXPECT_EQ(stackSettings.myIp, kGiven);
    EXPECT_EQ(stackSettings.netmask, 0xFFFFFF00u);
    ASSERT_EQ(stackSettings.routeCount, 2);
    // Lists grow: the file's route and name server stay first and the reply's go behind them. The
    // address, mask and host name are replaced instead.
    EXPECT_EQ(stackSettings.routes[0].gateway, 0x0A090901u);
    EXPECT_EQ(stackSettings.routes[1].gateway, 0xC0A80701u);
    // A mask of 0 fits every destination, which makes this the default route.
    EXPECT_EQ(stackSettings.routes[1].mask, 0u);
    ASSERT_EQ(stackSettings.nameServerCount, 2);
    EXPECT_EQ(stackSettings.nameServers[0], 0x0A090935u);
    EXPECT_EQ(stackSettings.nameServers[1], 0xC0A80735u);
    ASSERT_EQ(stackSettings.cookieServerCount, 1);
    EXPECT_EQ(stackSettings.cookieServers[0], 0xC0A80711u);
    EXPECT_STREQ(stackSettings.hostName, "pc7");
}

TEST_F(BootpExchange, PassesOverRepliesToOthers) {
    Answer([](const Request& r) {
        Request otherXid = r, otherCard = r;
        otherXid.bootp[7] ^= 1;
        otherCard.bootp[33] ^= 1;
        return std::vector<Bytes>{ReplyFrame(otherXid, 0x0A000063, {}),
                                  ReplyFrame(otherCard, 0x0A000064, {}),
                                  ReplyFrame(r, kGiven, {255})};
    });
    ASSERT_TRUE(wattcp::RunBootp());
    EXPECT_EQ(stackSettings.myIp, kGiven);
    EXPECT_EQ(stackSettings.netmask, 0xFFFFFE00u) << "no mask given: the file's stays";
    EXPECT_STREQ(stackSettings.hostName, "fromfile");
}

TEST_F(BootpExchange, AReplyGivingNoAddressFails) {
    // The tags are all good here; the address 0 alone makes the reply useless, and the counts
    // below are still those set up before the exchange.
    Answer([](const Request& r) { return std::vector<Bytes>{ReplyFrame(r, 0, kTags)}; });
    EXPECT_FALSE(wattcp::RunBootp());
    EXPECT_EQ(stackSettings.nameServerCount, 1) << "nothing of the reply is taken";
    EXPECT_EQ(stackSettings.routeCount, 1);
}

TEST_F(BootpExchange, RepeatsAtGrowingIntervalsUntilBootptoHasPassed) {
    stackSettings.bootpTimeout = 4;
    std::vector<uint32_t> sentAt;
    Device().responder = [&sentAt](const Bytes& frame) {
        Request request;
        if (ReadRequest(frame, &request)) sentAt.push_back(wattcp::StackClock());
    };
    const uint32_t start = wattcp::StackClock();
    EXPECT_FALSE(wattcp::RunBootp());
    EXPECT_EQ(wattcp::StackClock() - start, 4000u);

    const std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (uint32_t& at : sentAt) at -= start;
    EXPECT_EQ(sentAt, (std::vector<uint32_t>{0, 1000, 3000}));
    for (const Request& r : requests) EXPECT_EQ(r.xid(), requests[0].xid());
    EXPECT_EQ(requests[0].seconds(), 0u);
    EXPECT_EQ(requests[2].seconds(), 3u);
    EXPECT_EQ(ScreenText().find("BOOTP failed"), std::string::npos) << "NetStart prints it";
}

TEST_F(BootpExchange, ANamedServerIsAskedOnceItAnswersArp) {
    stackSettings.bootpServer = kServer;
    // The device has a single responder, so this one passes every frame to the ARP answerer first
    // and then looks for a BOOTP request. Without the ARP answer the request to a named server
    // would not be sent.
    const auto arp = AnswerArp({kServer}, kServerMac);
    Device().responder = [arp](const Bytes& frame) {
        arp(frame);
        Request request;
        if (ReadRequest(frame, &request)) Device().Inject(ReplyFrame(request, kGiven, {255}));
    };
    ASSERT_TRUE(wattcp::RunBootp());
    const std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].ip.destination, kServer);
    // Addressed to the server's card, not broadcast as when no server is named.
    EXPECT_EQ(std::memcmp(requests[0].destinationMac.b, kServerMac.b, 6), 0);
    EXPECT_EQ(stackSettings.myIp, kGiven);
}

TEST_F(BootpExchange, ANamedServerThatArpCannotFindFails) {
    stackSettings.bootpServer = kServer;
    stackSettings.bootpTimeout = 1;  // the ARP wait too stays within it
    EXPECT_FALSE(wattcp::RunBootp());
    EXPECT_NE(ScreenText().find("Unable to resolve bootp server"), std::string::npos);
    EXPECT_TRUE(Requests().empty());
    // The ARP question did go out, so the failure comes from the missing answer and not from never
    // asking.
    EXPECT_FALSE(Device().Sent([](const Bytes& f) { return IsArpRequestFor(f, kServer); }).empty());
}

// A server on the loopback net, or 0.0.0.0 (what a bad BOOTP value gives), cannot be asked even
// with a route that leads somewhere: the exchange is not set up (lwIP would send through its
// loopback path, which ends the program).
TEST_F(BootpExchange, AServerThatCannotBeAskedFails) {
    // A default route through a neighbour that answers ARP, so neither a missing route nor a
    // silent gateway can be the cause of the failure.
    stackSettings.routes[1] = wattcp::Route{kServer, 0, 0};
    stackSettings.routeCount = 2;
    Device().responder = AnswerArp({kServer}, kServerMac);
    for (uint32_t server : {0x7F000001u, 0x7F000035u, 0u}) {
        // Clears the message of the round before, which would otherwise satisfy the search again.
        pc::ResetScreen(25, 80);
        stackSettings.bootpServer = server;
        stackSettings.bootpTimeout = 1;
        EXPECT_FALSE(wattcp::RunBootp());
        EXPECT_NE(ScreenText().find("Unable to resolve bootp server"), std::string::npos);
        EXPECT_TRUE(Requests().empty());
    }
}

TEST_F(BootpExchange, ASerialLineDriverFailsAtOnce) {
    // SetUp has already started the stack with the ordinary driver class; it is stopped so that
    // the changed class is there when it starts again.
    StopFakeStack();
    driver.driverClass = wattcp::kClassSerialLine;
    wattcp::UsePacketDriver(&driver);
    wattcp::StartStack(driver);
    // A server stands ready to answer, so the failure can only come from the driver class, before
    // anything is sent.
    Answer([](const Request& r) { return std::vector<Bytes>{ReplyFrame(r, kGiven, {255})}; });
    EXPECT_FALSE(wattcp::RunBootp());
    EXPECT_TRUE(Requests().empty());
}

}  // namespace
