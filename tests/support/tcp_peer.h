// A scripted host on 127.0.0.1 (or ::1) for session tests: one connection, a greeting, what it
// receives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace testing_support {

// The loopback address of the family (AF_INET or AF_INET6) with the port; its length.
inline socklen_t LoopbackAddress(int family, uint16_t port, sockaddr_storage* address) {
    *address = sockaddr_storage{};
    if (family == AF_INET6) {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(address);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_addr = in6addr_loopback;
        ipv6->sin6_port = htons(port);
        return sizeof *ipv6;
    }
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(address);
    ipv4->sin_family = AF_INET;
    ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ipv4->sin_port = htons(port);
    return sizeof *ipv4;
}

// The port of a bound socket.
inline uint16_t BoundPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.ss_family == AF_INET6
                     ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Accepts one connection within 5 s, sends its greeting, reads until it has `expect` bytes (or
// the client closes, or 5 s pass), then closes. Port 0 picks a free port; port() is 0 when the
// one asked for cannot be had (a port below 1024 without the privilege, or no IPv6).
class Peer {
  public:
    Peer(std::string greeting, size_t expect, uint16_t port = 0, int family = AF_INET) {
        listener_ = socket(family, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage address;
        const socklen_t length = LoopbackAddress(family, port, &address);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) < 0 ||
            listen(listener_, 1) < 0)
            return;
        port_ = BoundPort(listener_);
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
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 5000) <= 0) return;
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

// A port on 127.0.0.1 (or ::1) where nothing accepts: bound once, never listened on, closed
// again.
inline uint16_t UnusedPort(int family = AF_INET) {
    const int probe = socket(family, SOCK_STREAM, 0);
    sockaddr_storage address;
    const socklen_t length = LoopbackAddress(family, 0, &address);
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    const uint16_t port = BoundPort(probe);
    close(probe);
    return port;
}

}  // namespace testing_support
