// The embedded network end to end on this machine: the stack over libslirp reaches a listener
// on 127.0.0.1 as 10.0.2.2.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "net/outgoing.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wattcp.h"
#include "pc/machine.h"
#include "tests/support/tcp_peer.h"

namespace {

// One connection carries a long greeting in and a long reply out, each too big for a single
// buffer, so both directions have to stall and resume. The test drives the stack itself by
// polling, flushing and waiting in turn, and compares both texts whole at the end.
constexpr uint32_t kGuest = 0x0A00020F;     // 10.0.2.15
constexpr uint32_t kThisHost = 0x0A000202;  // 10.0.2.2

TEST(EmbeddedNetwork, ReachesThisMachineAs10_0_2_2) {
    pc::BootHeadless();
    wattcp::StartStack(wattcp::slirpDriver);
    wattcp::stackSettings.myIp = kGuest;
    wattcp::stackSettings.netmask = 0xFFFFFF00;
    wattcp::ApplyStackAddress();

    const std::string reply(100000, 'r');  // more than one send buffer
    // More than the receive window: it must open again as the data is read.
    const std::string greeting = "hello" + std::string(300000, 'g');
    testing_support::Peer listener(greeting, reply.size());
    ASSERT_NE(OpenConnection(connection, 0, Ipv4Address(kThisHost), listener.port()), 0);
    int16_t status = 1;
    ASSERT_EQ(WaitEstablished(connection, 5, &status), 0);
    std::string got;
    uint8_t buffer[2048];
    for (int turns = 0; got.size() < greeting.size() && turns < 10000 && PollConnection(connection);
         ++turns) {
        const int n = ReadAvailable(connection, buffer, sizeof buffer);
        got.append(buffer, buffer + n);
        if (n == 0) wattcp::StackWait(100);
    }
    EXPECT_EQ(got, greeting);
    EXPECT_EQ(WriteAll(connection, reinterpret_cast<const uint8_t*>(reply.data()),
                       static_cast<int>(reply.size())),
              static_cast<int>(reply.size()));
    for (int turns = 0; SendPending() > 0 && turns < 10000; ++turns) {
        ASSERT_NE(FlushPending(connection), 0);
        wattcp::StackWait(100);
    }
    CloseConnection(connection);
    EXPECT_EQ(WaitClosed(connection, 5, &status), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(listener.Received(), reply);
    NetShutdown();
}

}  // namespace
