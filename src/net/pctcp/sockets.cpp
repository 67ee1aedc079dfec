// The socket library's calls, carried out by the host's BSD sockets.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/pctcp/library.h"
#include "net/pctcp/pctcp.h"
#include "pc/dos.h"
#include "tunables.h"

Connection connection;

namespace {

constexpr size_t kMaxNameLength = tunables::kMaxHostNameLength;
constexpr int kCloseDrainRounds = tunables::kCloseDrainRounds;

// The descriptor registered with the idle wait, -1 while none.
int watchedHandle = -1;

// A connect interrupted by a signal goes on in the kernel; wait for its outcome, unless the
// signal asks the program to end.
int FinishInterruptedConnect(int fd) {
    pc::DosCheckTermination();
    pollfd p{fd, POLLOUT, 0};
    while (poll(&p, 1, -1) < 0) {
        if (errno != EINTR) return errno;
        pc::DosCheckTermination();
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
    return error;
}

}  // namespace

uint32_t ResolveHost(const char* name) {
    pctcp::RequireKernel();
    char bounded[kMaxNameLength + 1];
    std::strncpy(bounded, name, kMaxNameLength);
    bounded[kMaxNameLength] = '\0';

    pc::DosFlushConsole();  // a look-up can wait for name servers
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(bounded, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const uint32_t result = ntohl(address->sin_addr.s_addr);
    freeaddrinfo(found);
    return result;
}

bool CreateSocket(Connection& conn) {
    pctcp::RequireKernel();
    conn.handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (conn.handle < 0) return false;
    // Telnet servers send their Synch (IAC DM) as urgent data: keep it in its place in the
    // stream, where the Telnet layer takes it as a command, instead of losing the IAC.
    const int keepInline = 1;
    setsockopt(conn.handle, SOL_SOCKET, SO_OOBINLINE, &keepInline, sizeof keepInline);
    return true;
}

ConnectResult ConnectSocket(Connection& conn, uint32_t address, uint16_t port) {
    pctcp::RequireKernel();
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(address);
    int error = 0;
    pc::DosFlushConsole();  // the connect blocks until the kernel is done with it
    if (connect(conn.handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) < 0) {
        error = errno == EINTR ? FinishInterruptedConnect(conn.handle) : errno;
    }
    if (error == ETIMEDOUT) return ConnectResult::kTimedOut;
    if (error != 0) return ConnectResult::kFailed;
    pc::WatchDescriptor(conn.handle);
    watchedHandle = conn.handle;
    return ConnectResult::kEstablished;
}

int ReceivePending(const Connection& conn) {
    pctcp::RequireKernel();
    if (conn.handle < 0) return 0;
    pollfd p{conn.handle, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

int ReadAvailable(Connection& conn, uint8_t* buffer, int max) {
    pctcp::RequireKernel();
    ssize_t got;
    do {
        got = recv(conn.handle, buffer, static_cast<size_t>(max), 0);
    } while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}

int WriteAll(Connection& conn, const uint8_t* data, int len) {
    pctcp::RequireKernel();
    int sent = 0;
    while (sent < len) {
        const ssize_t n =
            send(conn.handle, data + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        sent += static_cast<int>(n);
    }
    return sent;
}

void CloseConnection(Connection& conn) {
    if (conn.handle < 0) return;
    pctcp::RequireKernel();
    if (watchedHandle == conn.handle) {
        pc::UnwatchDescriptor(conn.handle);
        watchedHandle = -1;
    }
    // Unread data at close makes the host's TCP send a reset; drop it so the close is orderly.
    uint8_t discard[2048];
    for (int round = 0; round < kCloseDrainRounds; ++round) {
        if (recv(conn.handle, discard, sizeof discard, MSG_DONTWAIT) <= 0) break;
    }
    close(conn.handle);
    conn.handle = -1;
}
