// The PC/TCP session against a scripted peer on 127.0.0.1, through the host-socket binding:
// what the screen shows, what the peer received, and the session's result.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "app/session_config.h"
#include "app/telnet.h"
#include "net/pctcp/pctcp.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "term/terminal_state.h"
#include "tests/app/screen_lines.h"

namespace {

using namespace std::string_literals;
using testing_support::ScreenLines;
using Lines = std::vector<std::string>;

// Accepts one connection, sends its greeting, reads until it has `expect` bytes (or the client
// closes, or 5 s pass), then closes.
class Peer {
  public:
    Peer(std::string greeting, size_t expect) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, greeting, expect] { Serve(greeting, expect); });
    }
    ~Peer() {
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    uint16_t port() const { return port_; }
    // What arrived; call after the session has ended.
    std::string Received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

  private:
    void Serve(const std::string& greeting, size_t expect) {
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        char buffer[256];
        while (received_.size() < expect && poll(&p, 1, 5000) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received_.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

class PcTcpSession : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        static const uint8_t kernel[] = {0xEB, 0x07, 0x90, 'T', 'C', 'P', 'T', 'S', 'R'};
        pc::SetInterruptHandlerBytes(0x61, kernel, sizeof kernel);
        KernelVector = 0;
        ASSERT_NE(NetStart(), 0);
        sessionConfig = SessionConfig{};
        sessionConfig.LastRow = 24;
        sessionConfig.Columns = 80;
        ScrollRegion = ScreenWindowFull();
        LocalEcho = 1;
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
    EXPECT_EQ(LocalEcho, 0);
    EXPECT_EQ(ScreenLines().front(), "ok");
}

TEST_F(PcTcpSession, TypedKeysGoOutByLineDelimiter) {
    sessionConfig.LineDelimiter = kDelimCr;
    for (uint16_t key : {0x1E61, 0x3062, 0x1C0D}) pc::PushKey(key);  // a, b, Enter
    Peer peer("", 3);
    EXPECT_EQ(RunSession("127.0.0.1", peer.port()), 1);
    EXPECT_EQ(peer.Received(), "ab\r");
    EXPECT_EQ(ScreenLines().front(), "ab");  // the local echo
}

TEST_F(PcTcpSession, RefusedConnection) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);  // bound, never listening, now closed: nothing accepts on this port
    EXPECT_EQ(RunSession("127.0.0.1", ntohs(address.sin_port)), 0);
    EXPECT_EQ(ScreenLines(), Lines{"Can't open connection."});
}

}  // namespace
