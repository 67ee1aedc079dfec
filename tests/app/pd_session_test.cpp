// The packet-driver session at the wire, through the real RunSession on a headless PC: over the
// embedded network to peers on 127.0.0.1 (reached as 10.0.2.2), and over a fake frame device
// where nothing leaves the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/pd/session.h"
#include "app/session_config.h"
#include "local/local_state.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wattcp.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "term/terminal_state.h"
#include "tests/app/screen_lines.h"
#include "tests/support/fake_frame_device.h"
#include "tests/support/tcp_peer.h"
#include "tty/clock.h"

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

constexpr uint32_t kGuest = 0x0A00020F;  // 10.0.2.15
constexpr uint32_t kMask = 0xFFFFFF00;
constexpr uint32_t kThisHost = 0x0A000202;  // 10.0.2.2: the embedded network's gateway
constexpr Mac kHostMac = {{0x02, 0x01, 0x02, 0x03, 0x04, 0x05}};

class PdSession : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        appState.Reset();
        termState.Reset();
        appState.sessionConfig.LastRow = 24;
        appState.sessionConfig.Columns = 80;
        LinkLowerLayers();
        termState.ScrollRegion = ScreenWindowFull();
    }
    void TearDown() override {
        Device().responder = nullptr;  // its host has gone
        NetShutdown();
        StopFakeStack();
        pc::RunExitHandlers();
        tty::UseFakeClock(false);
    }

    static void UseEmbeddedNetwork() {
        wattcp::StartStack(wattcp::slirpDriver);
        wattcp::stackSettings.myIp = kGuest;
        wattcp::stackSettings.netmask = kMask;
        wattcp::ApplyStackAddress();
        wattcp::stackSettings.sockDelay = 2;
    }

    // A device that answers nothing: frames sent are captured and go no further. Its waits run
    // on the fake clock.
    static void UseSilentDevice() {
        tty::UseFakeClock(true);
        StartFakeStack(kGuest, kMask, 0);
        wattcp::stackSettings.sockDelay = 1;
    }
};

TEST_F(PdSession, HostClosesTheSession) {
    UseEmbeddedNetwork();
    Peer peer("hello\r\n", 0);
    EXPECT_EQ(RunSession("10.0.2.2", peer.port()), 1);
    EXPECT_EQ(ScreenLines(), (Lines{"hello", "", "", " << Connection refused >>"}));
}

// $EXIT aborts the connection: a host behind the embedded network sees it as a close.
TEST_F(PdSession, UserLeavesWithExit) {
    UseEmbeddedNetwork();
    const std::string config = testing::TempDir() + "pd_session_mivo.cfg";
    std::ofstream(config) << "*Commands\na:$EXIT\n";
    std::strcpy(localState.ConfigPath, config.c_str());
    pc::PushKey(0x1E00);  // Alt+A
    Peer peer("", 1);
    EXPECT_EQ(RunSession("10.0.2.2", peer.port()), 1);
    EXPECT_EQ(ScreenLines(), (Lines{"", "", " *** Session aborted by user ***", "", "",
                                    " << Connection refused >>"}));
    EXPECT_EQ(peer.Received(), "");
}

TEST_F(PdSession, RefusedOpenIsATimeOut) {
    UseEmbeddedNetwork();
    EXPECT_EQ(RunSession("10.0.2.2", UnusedPort()), 0);
    EXPECT_EQ(ScreenLines(), (Lines{"", "", " >> Time out occurred <<"}));
}

// The next hop's address known, the SYN lost: SOCKDELAY runs out.
TEST_F(PdSession, SockDelayRunsOut) {
    UseSilentDevice();
    Device().Inject(ArpReply(kHostMac, kThisHost, kDeviceMac, kGuest));
    DeliverInjected();
    EXPECT_EQ(RunSession("10.0.2.2", 23), 0);
    EXPECT_EQ(ScreenLines(), (Lines{"", "", " >> Time out occurred <<"}));
    EXPECT_FALSE(Device()
                     .Sent([](const Bytes& f) {
                         TcpSegment s;
                         return ReadTcp(f, &s) && (s.flags & kSyn);
                     })
                     .empty());
}

// The stack has no IPv6: an IPv6 address is refused before anything goes out, also one that
// begins with a digit (no dotted quad).
TEST_F(PdSession, RefusesIpv6Addresses) {
    UseSilentDevice();
    Device().sent.clear();
    for (const char* host : {"::1", "[::1]", "fe80::1%eth0", "2001:db8::1"}) {
        pc::BootHeadless();
        EXPECT_EQ(RunSession(host, 23), 0);
        EXPECT_EQ(ScreenLines(),
                  Lines{"IPv6 addresses are not supported by mivo-pd: " + std::string(host)});
    }
    EXPECT_TRUE(Device().sent.empty());
}

TEST_F(PdSession, UnreachableNextHop) {
    UseSilentDevice();
    EXPECT_EQ(RunSession("10.0.2.9", 23), 0);
    EXPECT_EQ(ScreenLines(), Lines{"Can't create socket."});
}

// A host behind the fake device that sends its data in the segments given, each once the
// client has acknowledged the one before, then closes.
class ScriptedHost {
  public:
    explicit ScriptedHost(std::vector<std::string> segments) : segments_(std::move(segments)) {
        Device().responder = [this](const Bytes& frame) { Respond(frame); };
    }
    std::string Received() const { return received_; }

  private:
    void Respond(const Bytes& frame) {
        if (IsArpRequestFor(frame, kThisHost)) {
            Device().Inject(ArpReply(kHostMac, kThisHost, kDeviceMac, kGuest));
        }
        TcpSegment s;
        if (!ReadTcp(frame, &s)) return;
        if (s.flags & kSyn) {
            clientPort_ = s.sourcePort;
            clientNext_ = s.seq + 1;
            Send(kSyn | kAck, "");
            return;
        }
        if (s.seq == clientNext_) {  // new data, not a retransmission
            received_.append(s.data.begin(), s.data.end());
            clientNext_ += static_cast<uint32_t>(s.data.size());
        }
        if (s.ack != hostNext_) return;  // not all acknowledged yet
        if (next_ < segments_.size()) {
            Send(kAck | kPsh, segments_[next_++]);
        } else if (!finSent_) {
            finSent_ = true;
            Send(kAck | kFin, "");
        }
    }

    void Send(uint8_t flags, const std::string& data) {
        TcpSegment s;
        s.sourcePort = 4000;
        s.destinationPort = clientPort_;
        s.seq = hostNext_;
        s.ack = clientNext_;
        s.flags = flags;
        s.data.assign(data.begin(), data.end());
        hostNext_ += static_cast<uint32_t>(data.size()) + ((flags & (kSyn | kFin)) ? 1 : 0);
        Device().Inject(EthernetFrame(
            kDeviceMac, kHostMac, kTypeIpv4,
            Ipv4Packet(kThisHost, kGuest, kProtoTcp, TcpBytes(s, kThisHost, kGuest))));
    }

    std::vector<std::string> segments_;
    size_t next_ = 0;
    uint16_t clientPort_ = 0;
    uint32_t clientNext_ = 0;
    uint32_t hostNext_ = 1000;
    bool finSent_ = false;
    std::string received_;
};

// An escaped 255 and a command split over segments (so over received blocks): IAC IAC shows as
// one 255 byte, IAC WILL ECHO is answered and shows nothing.
TEST_F(PdSession, IacSplitAcrossSegments) {
    UseSilentDevice();
    ScriptedHost host({"ab\xff",
                       "\xff"
                       "c\xff",
                       "\xfb\x01"
                       "d"});
    EXPECT_EQ(RunSession("10.0.2.2", 4000), 1);
    EXPECT_EQ(ScreenLines().front(),
              "ab\xff"
              "cd");
    EXPECT_EQ(host.Received(), "\xff\xfd\x01");  // DO ECHO
    EXPECT_EQ(appState.LocalEcho, 0);
}

}  // namespace
