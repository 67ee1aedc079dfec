// A Linux TAP device as the packet driver: Ethernet frames in and out of /dev/net/tun
// (IFF_TAP | IFF_NO_PI, non-blocking), its descriptor watched in the loop's one wait. The
// device exists already (made once with `ip tuntap add ... user NAME`) or, for root, is made
// on open and goes when it is released.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/wattcp/packet_driver.h"
#include "net/wattcp/stack.h"

namespace wattcp {

namespace {

// Locally administered; its last four bytes give the start-up address 10.0.0.2.
constexpr uint8_t kDefaultMac[6] = {0x02, 0x00, 0x0A, 0x00, 0x00, 0x02};
constexpr int kMaxFrame = 1514;
// Frames taken per service; what is left is read at the next poll, which then finds it.
constexpr int kFramesPerService = 256;

char deviceName[IFNAMSIZ] = "";
uint8_t mac[6];
int fd = -1;

bool ParseMac(const char* text, uint8_t out[6]) {
    unsigned bytes[6];
    char end = '\0';
    if (std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                    &bytes[4], &bytes[5], &end) != 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(bytes[i]);
    // A group address would never be answered as one card's.
    return (out[0] & 0x01) == 0;
}

int Open() {
    if (fd >= 0) return 0;
    fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kErrorNoDevice;
    ifreq request{};
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::memcpy(request.ifr_name, deviceName, sizeof deviceName);
    if (ioctl(fd, TUNSETIFF, &request) != 0) {
        const int error = errno;
        close(fd);
        fd = -1;
        return error == EBUSY ? kErrorInUse : kErrorNoDevice;
    }
    return 0;
}

bool ReadAddress(uint8_t out[6]) {
    std::memcpy(out, mac, sizeof mac);
    return true;
}

// A full device queue drops the frame, as a busy card would; TCP sends it again.
bool Send(const uint8_t* frame, int length) {
    return fd >= 0 && write(fd, frame, static_cast<size_t>(length)) == length;
}

void FillPoll(std::vector<pollfd>& fds, int*) {
    if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
}

// Takes what has arrived, a bounded number of frames at a time so that the keyboard and the
// screen get their turn under a flood.
void Service(const pollfd* fds, int count) {
    if (fd < 0 || count < 1 || !(fds[0].revents & POLLIN)) return;
    uint8_t frame[kMaxFrame + 1];  // one more: an oversized frame shows as too long
    for (int n = 0; n < kFramesPerService; ++n) {
        const ssize_t length = read(fd, frame, sizeof frame);
        if (length <= 0) return;
        DeliverFrame(frame, static_cast<int>(length));
    }
}

bool Release() {
    if (fd < 0) return true;
    const bool closed = close(fd) == 0;
    fd = -1;
    return closed;
}

}  // namespace

bool ChooseTapDevice(const char* text) {
    const char* comma = std::strchr(text, ',');
    const size_t nameLength = comma ? static_cast<size_t>(comma - text) : std::strlen(text);
    if (nameLength == 0 || nameLength >= sizeof deviceName) return false;
    uint8_t chosen[6];
    std::memcpy(chosen, kDefaultMac, sizeof chosen);
    if (comma && !ParseMac(comma + 1, chosen)) return false;
    std::memcpy(deviceName, text, nameLength);
    deviceName[nameLength] = '\0';
    std::memcpy(mac, chosen, sizeof mac);
    return true;
}

const PacketDriver tapDriver = {
    "tap", kClassEthernet, 0, Open, ReadAddress, Send, FillPoll, Service, Release,
};

}  // namespace wattcp
