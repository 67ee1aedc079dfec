/*
 * Opens a TCP listener on the loopback address, publishes the port it got and takes connections
 * within a time limit. Listen comes first, since only then is the real port known. That number can
 * go into the port file, and AcceptWithin works on the socket returned. Failures come back as -1
 * or false.
 */
#include "tools/demo-host/listener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace demo {

int Listen(int port, int backlog, int receiveBuffer, int& boundPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (receiveBuffer > 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Reading the address back after the bind is what turns a requested port 0 into the number the
    // kernel chose.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        listen(fd, backlog) < 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        close(fd);
        return -1;
    }
    boundPort = ntohs(address.sin_port);
    return fd;
}

bool WritePortFile(const std::string& path, int port) {
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr) return false;
    const bool written = std::fprintf(f, "%d\n", port) > 0;
    // fclose stands first in the chain so the file is closed even when the print failed. The
    // rename runs only after a complete write.
    return std::fclose(f) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

int AcceptWithin(int listener, int timeoutMs) {
    pollfd p{listener, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
}

bool ParseNumber(const char* text, long long low, long long high, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // Empty text leaves end at text, "12x" stops at the x, and a number too large for long long
    // sets errno.
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

}  // namespace demo
