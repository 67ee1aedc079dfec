// SLIP on a serial line: the framing against RFC 1055's bytes, the driver's line text, and the
// stack over the real serial driver on a pty: bare IP both ways (no ARP, no Ethernet header),
// the line raw at the speed asked for and put back when released, a hung-up line left quiet.
#include "net/wattcp/slip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "net/transport.h"
#include "net/wattcp/packet_driver.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wattcp.h"
#include "pc/machine.h"
#include "tests/support/fake_frame_device.h"

namespace {

using namespace testing_support;
using wattcp::kSlipEnd;
using wattcp::kSlipEsc;
using wattcp::kSlipEscEnd;
using wattcp::kSlipEscEsc;
using wattcp::kSlipMtu;

std::vector<Bytes> decoded;
void Collect(const uint8_t* packet, int length) {
    decoded.emplace_back(packet, packet + length);
}

std::vector<Bytes> Decode(const Bytes& line, wattcp::SlipDecoder& decoder) {
    decoded.clear();
    decoder.Feed(line.data(), line.size(), Collect);
    return decoded;
}

TEST(SlipFraming, EncodesAsTheRfcSays) {
    struct Case {
        Bytes packet, line;
    };
    const Case cases[] = {
        {{0x45, 0x01}, {kSlipEnd, 0x45, 0x01, kSlipEnd}},
        {{kSlipEnd}, {kSlipEnd, kSlipEsc, kSlipEscEnd, kSlipEnd}},
        {{kSlipEsc}, {kSlipEnd, kSlipEsc, kSlipEscEsc, kSlipEnd}},
        {{kSlipEsc, kSlipEnd, kSlipEscEnd},
         {kSlipEnd, kSlipEsc, kSlipEscEsc, kSlipEsc, kSlipEscEnd, kSlipEscEnd, kSlipEnd}},
    };
    for (const Case& c : cases) {
        Bytes line;
        wattcp::SlipEncode(c.packet.data(), c.packet.size(), line);
        EXPECT_EQ(line, c.line);
        wattcp::SlipDecoder decoder;
        EXPECT_EQ(Decode(line, decoder), std::vector<Bytes>{c.packet});
    }
}

TEST(SlipFraming, DropsBrokenFramesAndKeepsTheNext) {
    const Bytes good = {kSlipEnd, 0x45, 0x07, kSlipEnd};
    struct Case {
        const char* what;
        Bytes line;
    };
    const Case cases[] = {
        {"an END run", {kSlipEnd, kSlipEnd, kSlipEnd}},
        {"ESC before a plain byte", {0x45, kSlipEsc, 0x41, 0x42, kSlipEnd}},
        {"ESC just before END", {0x45, 0x46, kSlipEsc, kSlipEnd}},
        {"one byte too many", Bytes(kSlipMtu + 1, 0x45)},
        {"far too long", Bytes(3 * kSlipMtu, 0x45)},
    };
    for (const Case& c : cases) {
        wattcp::SlipDecoder decoder;
        Bytes line = c.line;
        line.insert(line.end(), good.begin(), good.end());
        EXPECT_EQ(Decode(line, decoder), (std::vector<Bytes>{{0x45, 0x07}})) << c.what;
        EXPECT_EQ(decoder.Dropped(), c.line.size() > 3 ? 1u : 0u) << c.what;
    }
    Bytes longest(kSlipMtu, 0x45);
    longest.push_back(kSlipEnd);
    wattcp::SlipDecoder decoder;
    EXPECT_EQ(Decode(longest, decoder), (std::vector<Bytes>{Bytes(kSlipMtu, 0x45)}));
}

// However the line's bytes are cut between reads, the same packets come out.
TEST(SlipFraming, FramesCutAnywhere) {
    Bytes line;
    const std::vector<Bytes> packets = {{1, kSlipEnd, 2}, {kSlipEsc, kSlipEsc}, {3}};
    for (const Bytes& p : packets) wattcp::SlipEncode(p.data(), p.size(), line);
    for (size_t cut = 0; cut <= line.size(); ++cut) {
        wattcp::SlipDecoder decoder;
        decoded.clear();
        decoder.Feed(line.data(), cut, Collect);
        decoder.Feed(line.data() + cut, line.size() - cut, Collect);
        EXPECT_EQ(decoded, packets) << "cut at " << cut;
    }
}

TEST(SlipLine, ReadsTheDriverText) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", true},
        {"/dev/ttyUSB0,115200", true},
        {"/dev/ttyS0,9600,rtscts", true},
        {"/dev/ttyS0,rtscts,9600", true},
        {"", false},
        {",115200", false},
        {"/dev/ttyS0,fast", false},
        {"/dev/ttyS0,9600,19200", false},
        {"/dev/ttyS0,xonxoff", false},
        {"/dev/ttyS0,", false},
        {std::string(300, 'a'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wattcp::ChooseSlipLine(c.text.c_str()), c.valid) << c.text;
    setenv("MIVO_PKTDRV", "slip:/dev/ttyS0,57600", 1);
    EXPECT_EQ(wattcp::FindPacketDriver(), &wattcp::slipDriver);
    setenv("MIVO_PKTDRV", "slip:", 1);
    EXPECT_EQ(wattcp::FindPacketDriver(), nullptr);
    unsetenv("MIVO_PKTDRV");
}

constexpr uint32_t kOwn = 0xC0A80902;      // 192.168.9.2
constexpr uint32_t kMask = 0xFFFFFF00;     // 255.255.255.0
constexpr uint32_t kGateway = 0xC0A80901;  // 192.168.9.1, the far end of the line
constexpr uint32_t kFar = 0xC0A80A01;      // 192.168.10.1, beyond it
constexpr uint16_t kPort = 23;

// The real serial driver on the slave side of a pty; the test is the far end on the master.
class SerialLineTest : public testing::Test {
  protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
        // A second descriptor keeps the line from hanging up and shows its settings.
        watcher = open(slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(watcher, 0);
        ASSERT_EQ(tcgetattr(watcher, &before), 0);
        pc::BootHeadless();
    }
    void TearDown() override {
        AbortConnection(connection);
        StopFakeStack();
        if (watcher >= 0) close(watcher);
        if (master >= 0) close(master);
    }

    void StartOn(const std::string& text) {
        ASSERT_TRUE(wattcp::ChooseSlipLine(text.c_str()));
        StartFakeStack(kOwn, kMask, kGateway, wattcp::slipDriver);
    }

    // The packets the client has put on the line so far.
    std::vector<Bytes> FromLine() {
        uint8_t buffer[4096];
        decoded.clear();
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
            lineDecoder.Feed(buffer, static_cast<size_t>(n), Collect);
        }
        return decoded;
    }
    void ToLine(const Bytes& packet) {
        Bytes line;
        wattcp::SlipEncode(packet.data(), packet.size(), line);
        ASSERT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // A bare IP packet read as the frame helpers read frames.
    static bool ReadSegment(const Bytes& packet, TcpSegment* s) {
        return ReadTcp(EthernetFrame(kDeviceMac, kDeviceMac, kTypeIpv4, packet), s);
    }

    int master = -1, watcher = -1;
    std::string slave;
    termios before{};
    wattcp::SlipDecoder lineDecoder;
};

TEST_F(SerialLineTest, CarriesBareIpWithoutArp) {
    StartOn(slave + ",115200");
    termios line{};
    ASSERT_EQ(tcgetattr(watcher, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), B115200);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);

    ASSERT_NE(OpenConnection(connection, 0, Ipv4Address(kFar), kPort), 0);
    wattcp::StackPoll();
    const std::vector<Bytes> sent = FromLine();
    ASSERT_EQ(sent.size(), 1u);  // the SYN alone: no ARP before it
    TcpSegment syn;
    ASSERT_TRUE(ReadSegment(sent[0], &syn));
    EXPECT_EQ(syn.flags, kSyn);

    // Line noise, IPv6 and a frame of no IP at all go nowhere; the answer after them is taken.
    ToLine({0x60, 0, 0, 0, 0, 0, 17, 64});
    ToLine({0x12, 0x34, 0x56});
    const Bytes noise = {0x45, 0x00, kSlipEsc, 0x99};
    ASSERT_EQ(write(master, noise.data(), noise.size()), 4);
    TcpSegment answer;
    answer.sourcePort = kPort;
    answer.destinationPort = syn.sourcePort;
    answer.seq = 9000;
    answer.ack = syn.seq + 1;
    answer.flags = kSyn | kAck;
    answer.mssOption = 1460;
    ToLine(Ipv4Packet(kFar, kOwn, kProtoTcp, TcpBytes(answer, kFar, kOwn)));
    int16_t status = 7;
    ASSERT_EQ(WaitEstablished(connection, 2, &status), 0);

    TcpSegment data = answer;
    data.seq = 9001;
    data.flags = kAck | kPsh;
    data.mssOption = 0;
    data.data = {'o', 'k'};
    ToLine(Ipv4Packet(kFar, kOwn, kProtoTcp, TcpBytes(data, kFar, kOwn)));
    uint8_t got[8] = {};
    int read = 0;
    for (int turn = 0; turn < 200 && read == 0; ++turn) {
        wattcp::StackWait(10);
        read = ReadAvailable(connection, got, sizeof got);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), read), "ok");
}

TEST_F(SerialLineTest, PutsTheLineBackWhenReleased) {
    StartOn(slave + ",57600,rtscts");
    termios line{};
    ASSERT_EQ(tcgetattr(watcher, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), B57600);
    EXPECT_NE(line.c_cflag & CRTSCTS, 0u);
    wattcp::StopStack();
    termios after{};
    ASSERT_EQ(tcgetattr(watcher, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// A line whose far end has gone is no longer watched: a wait on it sleeps, never spins.
TEST_F(SerialLineTest, HungUpLineIsLeftQuiet) {
    close(watcher);
    watcher = -1;
    StartOn(slave);
    close(master);
    master = -1;
    std::vector<pollfd> fds;
    int timeout = -1;
    wattcp::slipDriver.fillPoll(fds, &timeout);
    ASSERT_EQ(fds.size(), 1u);
    ASSERT_EQ(poll(fds.data(), fds.size(), 0), 1);
    wattcp::slipDriver.service(fds.data(), static_cast<int>(fds.size()));
    fds.clear();
    wattcp::slipDriver.fillPoll(fds, &timeout);
    EXPECT_TRUE(fds.empty());
}

}  // namespace
