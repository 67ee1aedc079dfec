// A serial line running SLIP as the packet driver, of the serial-line class: IP packets framed
// as RFC 1055 says on a terminal device (a serial port, a USB serial adapter, a pty), the line
// in raw mode at the speed asked for, with no flow control unless RTS/CTS is asked for; its
// settings are put back when it is released. The descriptor is watched in the loop's one wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "net/wattcp/packet_driver.h"
#include "net/wattcp/slip.h"
#include "net/wattcp/stack.h"
#include "tunables.h"

namespace wattcp {

namespace {

struct Speed {
    int baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},
    {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
    {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
    {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

struct Line {
    char device[256] = "";
    int baud = 0;  // 0: the speed the line has
    bool rtscts = false;
};
Line line;

int fd = -1;
termios saved{};
bool lineDown = false;  // the far end hung up: the line is no longer watched
std::vector<uint8_t> queue;
std::vector<uint8_t> encoded;  // Send's, reused
SlipDecoder decoder;

bool ParseBaud(const char* text, size_t length, int* baud) {
    if (length == 0 || length > 9) return false;
    int value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    *baud = value;
    return value > 0;
}

bool SpeedCode(int baud, speed_t* code) {
    for (const Speed& s : kSpeeds) {
        if (s.baud == baud) {
            *code = s.code;
            return true;
        }
    }
    return false;
}

// Raw bytes both ways, the receiver on, modem lines ignored, no software flow control.
bool SetLine(const termios& from) {
    termios t = from;
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cflag |= CLOCAL | CREAD;
    if (line.rtscts) {
        t.c_cflag |= CRTSCTS;
    } else {
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t code = cfgetospeed(&from);
    if (line.baud != 0 && !SpeedCode(line.baud, &code)) return false;
    if (cfsetispeed(&t, code) != 0 || cfsetospeed(&t, code) != 0) return false;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
    // tcsetattr succeeds when any one setting took: the speed must have.
    termios now{};
    return tcgetattr(fd, &now) == 0 && cfgetospeed(&now) == code &&
           ((now.c_cflag & CRTSCTS) != 0) == line.rtscts;
}

int Fail(int error) {
    close(fd);
    fd = -1;
    return error;
}

int Open() {
    if (fd >= 0) return 0;
    fd = open(line.device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY ? kErrorInUse : kErrorNoDevice;
    if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return Fail(kErrorNotOfClass);
    // One program on a line at a time (another Mivo, or anything else that locks it).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail(kErrorInUse);
    if (!SetLine(saved)) {
        tcsetattr(fd, TCSANOW, &saved);
        return Fail(kErrorCannotSet);
    }
    tcflush(fd, TCIOFLUSH);  // what lay on the line before is no frame of ours
    lineDown = false;
    queue.clear();
    decoder = SlipDecoder();
    return 0;
}

// A serial line has no hardware address.
bool ReadAddress(uint8_t out[6]) {
    std::memset(out, 0, 6);
    return true;
}

void Flush() {
    while (!queue.empty()) {
        const ssize_t written = write(fd, queue.data(), queue.size());
        if (written < 0) {
            if (errno != EAGAIN && errno != EINTR) lineDown = true;
            return;
        }
        queue.erase(queue.begin(), queue.begin() + written);
    }
}

bool Send(const uint8_t* packet, int length) {
    if (fd < 0 || lineDown) return false;
    encoded.clear();
    SlipEncode(packet, static_cast<size_t>(length), encoded);
    if (queue.size() + encoded.size() > static_cast<size_t>(tunables::kSlipQueueBound))
        return false;
    queue.insert(queue.end(), encoded.begin(), encoded.end());
    Flush();
    return true;
}

void FillPoll(std::vector<pollfd>& fds, int*) {
    if (fd < 0 || lineDown) return;
    const short events = static_cast<short>(POLLIN | (queue.empty() ? 0 : POLLOUT));
    fds.push_back(pollfd{fd, events, 0});
}

// Takes what has arrived, a bounded amount at a time so that the keyboard and the screen get
// their turn under a flood. A far end that hung up (a pty's other side closed) makes the line
// go quiet instead of waking every wait.
void Service(const pollfd* fds, int count) {
    if (fd < 0 || lineDown || count < 1) return;
    const short revents = fds[0].revents;
    if (revents & POLLOUT) Flush();
    if (!(revents & (POLLIN | POLLHUP | POLLERR))) return;
    uint8_t bytes[tunables::kSlipReadChunk];
    for (int n = 0; n < tunables::kSlipReadsPerService; ++n) {
        const ssize_t got = read(fd, bytes, sizeof bytes);
        if (got > 0) {
            decoder.Feed(bytes, static_cast<size_t>(got), DeliverFrame);
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) lineDown = true;
        return;
    }
}

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// What was queued last (the reset of an aborted connection) goes out before the line's
// settings are put back, for as long as the line's speed needs, within kSlipDrainMostMs.
void Drain() {
    const int64_t end = NowMs() + tunables::kSlipDrainMostMs;
    for (int64_t now = NowMs(); !lineDown && now < end; now = NowMs()) {
        Flush();
        if (!queue.empty()) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(end - now));
            continue;
        }
        int unsent = 0;
        if (ioctl(fd, TIOCOUTQ, &unsent) != 0 || unsent == 0) return;
        constexpr int kStepMs = 10;  // the kernel tells no time when its queue is empty
        poll(nullptr, 0, kStepMs);
    }
}

bool Release() {
    if (fd < 0) return true;
    Drain();
    const bool restored = tcsetattr(fd, TCSANOW, &saved) == 0;
    const bool closed = close(fd) == 0;
    fd = -1;
    queue.clear();
    return restored && closed;
}

}  // namespace

bool ChooseSlipLine(const char* text) {
    const char* comma = std::strchr(text, ',');
    const size_t deviceLength = comma ? static_cast<size_t>(comma - text) : std::strlen(text);
    if (deviceLength == 0 || deviceLength >= sizeof line.device) return false;
    Line chosen;
    std::memcpy(chosen.device, text, deviceLength);
    while (comma) {
        const char* item = comma + 1;
        comma = std::strchr(item, ',');
        const size_t length = comma ? static_cast<size_t>(comma - item) : std::strlen(item);
        if (length == 6 && std::strncmp(item, "rtscts", 6) == 0) {
            chosen.rtscts = true;
        } else if (chosen.baud != 0 || !ParseBaud(item, length, &chosen.baud)) {
            return false;
        }
    }
    line = chosen;
    return true;
}

const PacketDriver slipDriver = {
    "slip", kClassSerialLine, 0, Open, ReadAddress, Send, FillPoll, Service, Release,
};

}  // namespace wattcp
