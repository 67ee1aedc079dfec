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

#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wattcp.h"
#include "pc/machine.h"

namespace {

constexpr uint32_t kGuest = 0x0A00020F;     // 10.0.2.15
constexpr uint32_t kThisHost = 0x0A000202;  // 10.0.2.2

// Listens on 127.0.0.1; the one connection gets the greeting, then everything it sends is kept
// until it closes.
class Listener {
  public:
    explicit Listener(std::string greeting) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), length);
        listen(fd_, 1);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, greeting] {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return;
            const int c = accept(fd_, nullptr, nullptr);
            send(c, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            char buffer[4096];
            pollfd q{c, POLLIN, 0};
            for (ssize_t n; poll(&q, 1, 5000) > 0 && (n = recv(c, buffer, sizeof buffer, 0)) > 0;)
                received_.append(buffer, static_cast<size_t>(n));
            close(c);
        });
    }
    ~Listener() {
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }
    std::string Received() {
        thread_.join();
        return received_;
    }

  private:
    int fd_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

TEST(EmbeddedNetwork, ReachesThisMachineAs10_0_2_2) {
    pc::BootHeadless();
    wattcp::StartStack(wattcp::slirpDriver);
    wattcp::stackSettings.myIp = kGuest;
    wattcp::stackSettings.netmask = 0xFFFFFF00;
    wattcp::ApplyStackAddress();

    Listener listener("hello");
    ASSERT_NE(OpenConnection(connection, 0, kThisHost, listener.port()), 0);
    int16_t status = 1;
    ASSERT_EQ(WaitEstablished(connection, 5, &status), 0);
    std::string got;
    uint8_t buffer[64];
    for (int turns = 0; got.size() < 5 && turns < 1000 && PollConnection(connection); ++turns) {
        const int n = ReadAvailable(connection, buffer, sizeof buffer);
        got.append(buffer, buffer + n);
        if (n == 0) wattcp::StackWait(100);
    }
    EXPECT_EQ(got, "hello");
    const std::string reply(100000, 'r');  // more than one send buffer
    EXPECT_EQ(WriteAll(connection, reinterpret_cast<const uint8_t*>(reply.data()),
                       static_cast<int>(reply.size())),
              static_cast<int>(reply.size()));
    CloseConnection(connection);
    EXPECT_EQ(WaitClosed(connection, 5, &status), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(listener.Received(), reply);
    NetShutdown();
}

}  // namespace
