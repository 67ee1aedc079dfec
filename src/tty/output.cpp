// Output to the terminal without blocking. Everything written goes through one queue in order:
// what the terminal takes at once is written now, the rest as it drains. The terminal is opened
// a second time for it, so that only this program's own descriptor is non-blocking: the one it
// shares with the shell and with the programs it runs stays as it was.
//
// The stop and fatal-signal handlers write what is still queued before they put the terminal
// back, so that it is never left inside a half-written sequence. SIGTSTP is blocked while the
// queue changes, and a fatal signal inside such a change writes nothing of it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "tty/clock.h"
#include "tty/tty.h"
#include "tunables.h"

namespace tty {
namespace {

int outFd = -1;     // the terminal opened again without blocking, else standard output
std::string queue;  // bytes not yet taken by the terminal start at queue[sent]
size_t sent = 0;
volatile sig_atomic_t changing = 0;     // the queue is being changed: a handler leaves it be
volatile sig_atomic_t signalWrote = 0;  // a handler wrote the queue out: it is empty now

int OutputFd() {
    if (outFd < 0) {
        outFd = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (outFd < 0) outFd = STDOUT_FILENO;  // blocking writes: the queue stays empty
    }
    return outFd;
}

// The queue emptied: a large frame's room is given back, so that it does not stay in use.
void EmptyQueue() {
    constexpr size_t kKeptRoom = 64 * 1024;
    queue.clear();
    sent = 0;
    if (queue.capacity() > kKeptRoom) std::string().swap(queue);
}

// Holds off SIGTSTP, whose handler writes the queue, while the queue changes.
class Changing {
  public:
    Changing() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        sigprocmask(SIG_BLOCK, &stop, &before_);
        changing = 1;
        if (signalWrote) {
            EmptyQueue();
            signalWrote = 0;
        }
    }
    ~Changing() {
        changing = 0;
        sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

  private:
    sigset_t before_;
};

// Writes what the terminal takes now of data; returns how much it took. A terminal that is gone
// takes everything (it is dropped).
size_t WriteNow(const char* data, size_t length) {
    const int fd = OutputFd();
    size_t taken = 0;
    while (taken < length) {
        const ssize_t n = write(fd, data + taken, length - taken);
        if (n > 0) {
            taken += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else if (n == 0 || errno != EINTR) {
            return length;
        }
    }
    return taken;
}

void WriteQueued() {
    sent += WriteNow(queue.data() + sent, queue.size() - sent);
    if (sent == queue.size()) EmptyQueue();
}

size_t QueuedBytes() {
    return signalWrote ? 0 : queue.size() - sent;
}

}  // namespace

void TerminalWrite(std::string_view bytes) {
    const Changing change;
    if (queue.empty()) bytes.remove_prefix(WriteNow(bytes.data(), bytes.size()));
    queue.append(bytes);
    WriteQueued();
}

bool TerminalOutputQueued() {
    return QueuedBytes() > 0;
}

void FlushTerminalOutput() {
    if (!TerminalOutputQueued()) return;
    const Changing change;
    WriteQueued();
}

int QueuedOutputFd() {
    return TerminalOutputQueued() ? OutputFd() : -1;
}

bool DrainTerminalOutput() {
    constexpr uint64_t kGiveUpMs = tunables::kTerminalDrainAfterSignalMs;
    FlushTerminalOutput();
    uint64_t lastTakenMs = NowMs();
    while (TerminalOutputQueued()) {
        const size_t before = QueuedBytes();
        // The wakeup pipe ends the wait when a termination signal comes; after one, the wait is
        // bounded and the pipe left alone (it stays readable).
        const bool terminating = PendingTerminationSignal() != 0;
        const uint64_t waitedMs = NowMs() - lastTakenMs;
        if (terminating && waitedMs >= kGiveUpMs) {
            const Changing change;
            EmptyQueue();
            return false;
        }
        pollfd fds[2] = {{OutputFd(), POLLOUT, 0},
                         {terminating ? -1 : TerminationWakeupFd(), POLLIN, 0}};
        ClockPoll(fds, 2, terminating ? static_cast<int>(kGiveUpMs - waitedMs) : -1);
        if (fds[1].revents & POLLIN) TakeWakeups();  // the flags behind them stay set
        FlushTerminalOutput();
        if (QueuedBytes() < before) lastTakenMs = NowMs();
    }
    return true;
}

void WriteBlocking(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (n == 0 || errno != EINTR || PendingTerminationSignal()) {
            return;  // the terminal is gone, or the program is to end rather than wait
        }
    }
}

void WriteQueuedOutputFromSignal() {
    if (changing || signalWrote || sent >= queue.size()) return;
    WriteBlocking(STDOUT_FILENO, queue.data() + sent, queue.size() - sent);
    signalWrote = 1;
}

}  // namespace tty
