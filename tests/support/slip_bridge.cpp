// The far end of a serial line for the end-to-end tests of the serial-line packet driver: a pty
// pair whose master side it joins to a TUN device (root only). SLIP frames read from the line
// become IP packets into the TUN device, and the device's packets go back on the line framed.
//
//   mivo-slip-bridge TUN_NAME PTY_FILE [--baud N] [--noise SEED]
//
// The name of the line's terminal (the pty's slave side, which the client opens) is written to
// PTY_FILE once the bridge runs. --baud paces both directions to N baud (ten bits a byte) as a
// serial line would; without it the pty runs as fast as it goes. --noise puts up to 15 random
// bytes before each frame towards the line's terminal and flips one bit in every 100th frame
// each way. SIGUSR1 prints the counts so far; SIGTERM ends it.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "net/wattcp/slip.h"

namespace {

volatile sig_atomic_t statsAsked = 0;
volatile sig_atomic_t stopAsked = 0;

struct Counts {
    unsigned long toLine = 0, fromLine = 0, noiseBytes = 0, flippedToLine = 0, flippedFromLine = 0,
                  refused = 0;
} counts;

int tunFd = -1;
std::mt19937 noise;
bool noisy = false;

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "mivo-slip-bridge: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

double NowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The bytes one direction of the line may carry now: a bucket filled at the line's rate.
class Pace {
  public:
    explicit Pace(int baud) : rate_(baud / 10.0), last_(NowSeconds()) {}
    size_t Allowed() {
        if (rate_ <= 0) return SIZE_MAX;
        const double now = NowSeconds();
        tokens_ = std::min(kBurst, tokens_ + (now - last_) * rate_);
        last_ = now;
        return static_cast<size_t>(tokens_);
    }
    void Took(size_t bytes) {
        if (rate_ > 0) tokens_ -= static_cast<double>(bytes);
    }
    // Milliseconds until a byte may go (0: now).
    int WaitMs() {
        if (Allowed() >= 1) return 0;
        return 1 + static_cast<int>((1.0 - tokens_) / rate_ * 1000.0);
    }

  private:
    static constexpr double kBurst = 64;
    double rate_;
    double tokens_ = 0;
    double last_;
};

void FlipBit(uint8_t* bytes, size_t count) {
    if (count == 0) return;
    bytes[noise() % count] ^= static_cast<uint8_t>(1u << (noise() % 8));
}

void PacketFromLine(const uint8_t* packet, int length) {
    std::vector<uint8_t> copy(packet, packet + length);
    ++counts.fromLine;
    if (noisy && counts.fromLine % 100 == 0) {
        FlipBit(copy.data(), copy.size());
        ++counts.flippedFromLine;
    }
    // The device drops what it refuses (a damaged header) or has no room for, as a host's
    // SLIP interface would.
    if (write(tunFd, copy.data(), copy.size()) < 0) ++counts.refused;
}

void FrameToLine(const uint8_t* packet, size_t length, std::vector<uint8_t>& line) {
    ++counts.toLine;
    if (noisy) {
        const unsigned garbage = noise() % 16;
        for (unsigned i = 0; i < garbage; ++i) line.push_back(static_cast<uint8_t>(noise()));
        counts.noiseBytes += garbage;
    }
    const size_t start = line.size();
    wattcp::SlipEncode(packet, length, line);
    if (noisy && counts.toLine % 100 == 0) {
        // Past the leading END: the frame itself is damaged, not the noise before it.
        FlipBit(line.data() + start + 1, line.size() - start - 1);
        ++counts.flippedToLine;
    }
}

void PrintCounts() {
    std::printf(
        "frames to the line %lu, from it %lu; noise bytes %lu; bits flipped %lu to the "
        "line, %lu from it; refused by the device %lu\n",
        counts.toLine, counts.fromLine, counts.noiseBytes, counts.flippedToLine,
        counts.flippedFromLine, counts.refused);
    std::fflush(stdout);
}

int OpenTun(const char* name) {
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Die("/dev/net/tun");
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name);
    if (ioctl(fd, TUNSETIFF, &request) != 0) Die("TUNSETIFF");
    return fd;
}

// The master side, and the slave held open so that the line never hangs up between clients;
// raw from the start, so nothing is echoed before a client sets the line.
int OpenLine(const char* ptyFile, int* slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Die("posix_openpt");
    const char* name = ptsname(master);
    if (name == nullptr) Die("ptsname");
    *slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*slave < 0) Die(name);
    termios t{};
    if (tcgetattr(*slave, &t) != 0) Die("tcgetattr");
    cfmakeraw(&t);
    if (tcsetattr(*slave, TCSANOW, &t) != 0) Die("tcsetattr");
    const std::string temporary = std::string(ptyFile) + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr) Die(ptyFile);
    std::fprintf(out, "%s\n", name);
    std::fclose(out);
    if (std::rename(temporary.c_str(), ptyFile) != 0) Die(ptyFile);
    return master;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TUN_NAME PTY_FILE [--baud N] [--noise SEED]\n", argv[0]);
        return 2;
    }
    int baud = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--baud") == 0) {
            baud = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--noise") == 0) {
            noisy = true;
            noise.seed(static_cast<unsigned>(std::atoi(argv[i + 1])));
        } else {
            std::fprintf(stderr, "mivo-slip-bridge: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    signal(SIGUSR1, [](int) { statsAsked = 1; });
    signal(SIGTERM, [](int) { stopAsked = 1; });
    tunFd = OpenTun(argv[1]);
    int slave = -1;
    const int master = OpenLine(argv[2], &slave);

    Pace toLinePace(baud), fromLinePace(baud);
    std::vector<uint8_t> toLine;  // framed bytes not yet on the line
    wattcp::SlipDecoder decoder;
    // Packets are taken from the TUN device only while the line has little waiting, so that its
    // own short queue (txqueuelen) is where a busy line drops them.
    constexpr size_t kLineBacklog = 4096;
    uint8_t buffer[65536];
    while (!stopAsked) {
        if (statsAsked) {
            statsAsked = 0;
            PrintCounts();
        }
        const int toWait = toLine.empty() ? 0 : toLinePace.WaitMs();
        const int fromWait = fromLinePace.WaitMs();
        pollfd fds[2] = {{master, 0, 0}, {tunFd, 0, 0}};
        if (fromWait == 0) fds[0].events |= POLLIN;
        if (!toLine.empty() && toWait == 0) fds[0].events |= POLLOUT;
        if (toLine.size() < kLineBacklog) fds[1].events = POLLIN;
        int timeout = -1;
        if (fromWait > 0) timeout = fromWait;
        if (toWait > 0 && (timeout < 0 || toWait < timeout)) timeout = toWait;
        if (poll(fds, 2, timeout) < 0) {
            if (errno == EINTR) continue;
            Die("poll");
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t got = read(tunFd, buffer, sizeof buffer);
            if (got > 0) FrameToLine(buffer, static_cast<size_t>(got), toLine);
        }
        if (fds[0].revents & POLLIN) {
            const size_t most = std::min(sizeof buffer, fromLinePace.Allowed());
            const ssize_t got = read(master, buffer, most);
            if (got > 0) {
                fromLinePace.Took(static_cast<size_t>(got));
                decoder.Feed(buffer, static_cast<size_t>(got), PacketFromLine);
            }
        }
        if (fds[0].revents & POLLOUT) {
            const size_t most = std::min(toLine.size(), toLinePace.Allowed());
            const ssize_t written = write(master, toLine.data(), most);
            if (written > 0) {
                toLinePace.Took(static_cast<size_t>(written));
                toLine.erase(toLine.begin(), toLine.begin() + written);
            }
        }
    }
    PrintCounts();
    close(slave);
    close(master);
    return 0;
}
