// The name look-up's waits on name servers that never answer, on the fake clock: over the fake
// frame device, one server answers at once from a table and the others are silent, so the time
// the look-up took is exactly the waits it made.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "net/wattcp/dns.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "pc/machine.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_frame_device.h"
#include "tunables.h"

namespace {

using namespace testing_support;
using wattcp::stackSettings;

constexpr uint32_t kOwn = 0x0A000002;        // 10.0.0.2
constexpr uint32_t kAnswering = 0x0A000035;  // 10.0.0.53
constexpr uint32_t kSilent = 0x0A000036;     // 10.0.0.54
constexpr uint32_t kSilentToo = 0x0A000037;  // 10.0.0.55
constexpr Mac kServerMac = {{0x02, 0x00, 0x0A, 0x00, 0x00, 0x35}};
constexpr uint32_t kServerWaitMs = tunables::kDnsServerWaitMs;

// The question's name of a DNS message, dotted.
std::string QuestionName(const Bytes& message) {
    std::string name;
    for (size_t at = 12; at < message.size() && message[at] != 0; at += message[at] + 1u) {
        if (!name.empty()) name += '.';
        name.append(message.begin() + static_cast<long>(at) + 1,
                    message.begin() + static_cast<long>(at) + 1 + message[at]);
    }
    return name;
}

// The answer to a query: its A record from the table, or "no such name".
Bytes Answer(const Bytes& query, const std::map<std::string, uint32_t>& table) {
    Bytes reply = query;
    const auto found = table.find(QuestionName(query));
    reply[2] = 0x81;
    reply[3] = found == table.end() ? 0x83 : 0x80;
    if (found == table.end()) return reply;
    reply[7] = 1;  // one answer: the question's name, A, IN, a minute, four bytes
    const uint32_t a = found->second;
    reply.insert(reply.end(), {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, uint8_t(a >> 24),
                               uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)});
    return reply;
}

class NameServerWait : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        StartFakeStack(kOwn, 0xFFFFFF00, 0);
        Device().responder = [this](const Bytes& frame) { Respond(frame); };
        start_ = wattcp::StackClock();
    }
    void TearDown() override { StopFakeStack(); }

    void Configure(std::vector<uint32_t> servers, const char* domain) {
        for (uint32_t server : servers)
            stackSettings.nameServers[stackSettings.nameServerCount++] = server;
        std::strcpy(stackSettings.domainsList, domain);
        stackSettings.domainTimeout = 20;
    }

    // Every server answers ARP; only kAnswering answers queries.
    void Respond(const Bytes& frame) {
        for (uint32_t server : {kAnswering, kSilent, kSilentToo}) {
            if (IsArpRequestFor(frame, server))
                Device().Inject(ArpReply(kServerMac, server, SourceMac(frame), kOwn));
        }
        SentIpv4 ip;
        if (!ReadIpv4(frame, &ip) || ip.protocol != kProtoUdp || ip.payload.size() < 8 + 12 ||
            ip.payload[3] != 53) {
            return;
        }
        const Bytes query(ip.payload.begin() + 8, ip.payload.end());
        asked.emplace_back(ip.destination, QuestionName(query));
        if (ip.destination != kAnswering) return;
        const uint16_t port = static_cast<uint16_t>(ip.payload[0] << 8 | ip.payload[1]);
        Device().Inject(
            EthernetFrame(SourceMac(frame), kServerMac, kTypeIpv4,
                          Ipv4Packet(kAnswering, kOwn, kProtoUdp,
                                     UdpBytes(53, port, Answer(query, table), kAnswering, kOwn))));
    }

    uint32_t ElapsedMs() const { return wattcp::StackClock() - start_; }

    FakeClock clock;
    std::map<std::string, uint32_t> table = {{"a", 0xC0000201}};
    std::vector<std::pair<uint32_t, std::string>> asked;  // server and name, in order

  private:
    uint32_t start_ = 0;
};

// One wait for the silent server, at the first name; none for the later ones.
TEST_F(NameServerWait, ASilentServerIsSkippedForTheRestOfTheLookUp) {
    Configure({kSilent, kAnswering}, "lab.example.com");
    EXPECT_EQ(wattcp::LookUpName("a"), 0xC0000201u);
    EXPECT_EQ(ElapsedMs(), kServerWaitMs);
    using Asked = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(asked, (Asked{{kSilent, "a.lab.example.com"},
                            {kAnswering, "a.lab.example.com"},
                            {kAnswering, "a.example.com"},
                            {kAnswering, "a.com"},
                            {kAnswering, "a"}}));
}

// With no limit on the look-up (DOMAINTO 0, SOCKDELAY 0) a silent server still only costs its
// own wait: the next server is asked.
TEST_F(NameServerWait, ASilentServerIsSkippedAlsoWithoutALimitOnTheLookUp) {
    Configure({kSilent, kAnswering}, "");
    stackSettings.domainTimeout = 0;
    stackSettings.sockDelay = 0;
    EXPECT_EQ(wattcp::LookUpName("a"), 0xC0000201u);
    EXPECT_EQ(ElapsedMs(), kServerWaitMs);
    EXPECT_EQ(asked.size(), 2u);
}

// DOMAINTO ends the look-up inside the first server's own wait.
TEST_F(NameServerWait, DomaintoBoundsTheWholeLookUp) {
    Configure({kSilent, kSilentToo}, "lab.example.com");
    stackSettings.domainTimeout = 1;
    EXPECT_EQ(wattcp::LookUpName("a"), 0u);
    EXPECT_EQ(ElapsedMs(), 1000u);
    EXPECT_EQ(asked.size(), 1u);
}

// Each silent server costs one wait, then a name the answering server lacks ends the look-up.
TEST_F(NameServerWait, EverySilentServerCostsOneWait) {
    Configure({kSilent, kSilentToo, kAnswering}, "");
    EXPECT_EQ(wattcp::LookUpName("nowhere"), 0u);
    EXPECT_EQ(ElapsedMs(), 2 * kServerWaitMs);
    EXPECT_EQ(asked.size(), 3u);
}

}  // namespace
