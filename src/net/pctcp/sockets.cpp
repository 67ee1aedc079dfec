// The socket library's calls, carried out by the host's BSD sockets.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

// An address the resolver gave, if it is of a family the connect knows.
bool ToHostAddress(const sockaddr& given, HostAddress* address) {
    *address = HostAddress{};
    if (given.sa_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(given);
        address->ipv4 = ntohl(ipv4.sin_addr.s_addr);
        return true;
    }
    if (given.sa_family != AF_INET6) return false;
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(given);
    address->family = HostAddress::Family::kIpv6;
    std::memcpy(address->ipv6, &ipv6.sin6_addr, sizeof address->ipv6);
    address->scopeId = ipv6.sin6_scope_id;
    return true;
}

// The socket address of an address and a port; its length.
socklen_t ToSocketAddress(const HostAddress& address, uint16_t port, sockaddr_storage* remote) {
    if (address.family == HostAddress::Family::kIpv6) {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(remote);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port);
        std::memcpy(&ipv6->sin6_addr, address.ipv6, sizeof address.ipv6);
        ipv6->sin6_scope_id = address.scopeId;
        return sizeof *ipv6;
    }
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(remote);
    ipv4->sin_family = AF_INET;
    ipv4->sin_port = htons(port);
    ipv4->sin_addr.s_addr = htonl(address.ipv4);
    return sizeof *ipv4;
}

}  // namespace

// A host text in brackets, as in a URL, is an IPv6 address and nothing else.
int ResolveHost(char* name, HostAddress* found, int max) {
    pctcp::RequireKernel();
    char bounded[kMaxNameLength + 1];
    std::strncpy(bounded, name, kMaxNameLength);
    bounded[kMaxNameLength] = '\0';

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const char* text = bounded;
    const size_t length = std::strlen(bounded);
    if (length >= 2 && bounded[0] == '[' && bounded[length - 1] == ']') {
        bounded[length - 1] = '\0';
        text = bounded + 1;
        hints.ai_family = AF_INET6;
        hints.ai_flags = AI_NUMERICHOST;
    }
    pc::DosFlushConsole();  // a look-up can wait for name servers
    addrinfo* list = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &list) != 0) return 0;
    int count = 0;
    for (const addrinfo* entry = list; entry != nullptr && count < max; entry = entry->ai_next) {
        if (ToHostAddress(*entry->ai_addr, &found[count])) ++count;
    }
    freeaddrinfo(list);
    return count;
}

// The stream socket of the address's family; the connect waits for WaitEstablished.
int OpenConnection(Connection& conn, uint16_t, const HostAddress& address, uint16_t remotePort) {
    pctcp::RequireKernel();
    conn = Connection{};
    const int family = address.family == HostAddress::Family::kIpv6 ? AF_INET6 : AF_INET;
    conn.handle = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (conn.handle < 0) return 0;
    conn.address = address;
    conn.port = remotePort;
    // Telnet servers send their Synch (IAC DM) as urgent data: keep it in its place in the
    // stream, where the Telnet layer takes it as a command, instead of losing the IAC.
    const int keepInline = 1;
    setsockopt(conn.handle, SOL_SOCKET, SO_OOBINLINE, &keepInline, sizeof keepInline);
    // A write goes out at once, not held until the host acknowledges the last one: the rest of
    // a key's sequence must follow its ESC within the host's escape time. A turn's typed keys
    // go in one write and a file in large pieces (net/outgoing.h), so the file send still
    // fills whole segments.
    const int noDelay = 1;
    setsockopt(conn.handle, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return 1;
}

// The kernel's sockets never rewrite line ends.
void SetRawMode(Connection&) {}

// One blocking connect, within the kernel's own time-outs.
int WaitEstablished(Connection& conn, int, int16_t* status) {
    pctcp::RequireKernel();
    sockaddr_storage remote{};
    const socklen_t length = ToSocketAddress(conn.address, conn.port, &remote);
    int error = 0;
    pc::DosFlushConsole();  // the connect blocks until the kernel is done with it
    if (connect(conn.handle, reinterpret_cast<const sockaddr*>(&remote), length) < 0) {
        error = errno == EINTR ? FinishInterruptedConnect(conn.handle) : errno;
    }
    conn.timedOut = error == ETIMEDOUT;
    *status = error == 0 ? 0 : -1;
    if (error != 0) return -1;
    pc::WatchDescriptor(conn.handle);
    watchedHandle = conn.handle;
    return 0;
}

int PollConnection(Connection& conn) {
    return conn.handle >= 0 && !conn.ended ? 1 : 0;
}

int ReceivePending(const Connection& conn) {
    pctcp::RequireKernel();
    if (conn.handle < 0) return 0;
    pollfd p{conn.handle, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

// A receive that finds the host's close or a failure marks the connection ended: the count is
// then 0, and so is every PollConnection after it.
int ReadAvailable(Connection& conn, uint8_t* buffer, int max) {
    pctcp::RequireKernel();
    if (conn.handle < 0 || conn.ended) return 0;
    ssize_t got;
    do {
        got = recv(conn.handle, buffer, static_cast<size_t>(max), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (got <= 0) {
        conn.ended = true;
        return 0;
    }
    return static_cast<int>(got);
}

// The library's send without waiting: a failure is the connection gone. While the socket has
// no room, the idle wait also watches for room.
int WriteAvailable(Connection& conn, const uint8_t* data, int len) {
    pctcp::RequireKernel();
    if (conn.handle < 0) return -1;
    ssize_t n;
    do {
        n = send(conn.handle, data, static_cast<size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    const bool full = n < 0 ? errno == EAGAIN || errno == EWOULDBLOCK : n < len;
    if (n < 0 && !full) return -1;
    if (full != conn.waitingForRoom && conn.handle == watchedHandle) {
        pc::WatchWritable(conn.handle, full);
        conn.waitingForRoom = full;
    }
    return n < 0 ? 0 : static_cast<int>(n);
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

// The close has not waited: nothing is left to wait for.
int WaitClosed(Connection& conn, int, int16_t*) {
    CloseConnection(conn);
    return 1;
}

// Leaving the session closes the descriptor like any other end.
void AbortConnection(Connection& conn) {
    CloseConnection(conn);
}
