// One poll() over the terminal (its input, and room for its queued output), the termination
// wakeup pipe and the watched descriptors.
#include "tty/wait.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "tty/clock.h"
#include "tty/tty.h"

namespace tty {
namespace {

// Callers change this list only through the functions below; WaitForInput copies it afresh for
// each wait on any input.
std::vector<pollfd> watched;  // fd and the events it is watched for
std::vector<pollfd> polled;   // reused, so a wait allocates nothing once it has grown
const PollSource* pollSource = nullptr;

// poll() reports the last three unasked; counting them as ready tells the caller of a closed or
// failed descriptor too.
constexpr short kReady = POLLIN | POLLHUP | POLLERR | POLLNVAL;

std::vector<pollfd>::iterator FindWatched(int fd) {
    return std::find_if(watched.begin(), watched.end(),
                        [fd](const pollfd& p) { return p.fd == fd; });
}

}  // namespace

// A negative descriptor or one already watched changes nothing, so each has a single entry for
// WatchWritable to change.
void WatchDescriptor(int fd) {
    if (fd >= 0 && FindWatched(fd) == watched.end()) watched.push_back(pollfd{fd, POLLIN, 0});
}

void UnwatchDescriptor(int fd) {
    std::erase_if(watched, [fd](const pollfd& p) { return p.fd == fd; });
}

void WatchWritable(int fd, bool on) {
    const auto found = FindWatched(fd);
    if (found == watched.end()) return;
    found->events = static_cast<short>(on ? POLLIN | POLLOUT : POLLIN);
}

bool WatchingDescriptors() {
    return !watched.empty();
}

void SetPollSource(const PollSource* source) {
    pollSource = source;
}

bool HasPollSource() {
    return pollSource != nullptr;
}

WaitResult WaitForInput(int terminalFd, int timeoutMs, WaitFor what) {
    WaitResult result;
    if (PendingTerminationSignal()) {
        result.interrupted = true;
        return result;
    }
    polled.clear();
    const int wakeupFd = TerminationWakeupFd();
    polled.push_back(pollfd{wakeupFd, POLLIN, 0});  // poll() skips a negative fd
    polled.push_back(pollfd{terminalFd, POLLIN, 0});
    polled.push_back(pollfd{QueuedOutputFd(), POLLOUT, 0});
    if (what == WaitFor::kAnyInput) {
        for (const pollfd& p : watched) polled.push_back(pollfd{p.fd, p.events, 0});
    }
    const size_t sourceBase = polled.size();
    const PollSource* source = what == WaitFor::kAnyInput ? pollSource : nullptr;
    if (source) source->fill(polled, &timeoutMs);
    const int n = ClockPoll(polled.data(), polled.size(), timeoutMs < 0 ? -1 : timeoutMs);
    if (n < 0) {
        for (pollfd& p : polled) p.revents = 0;
        result.interrupted = errno == EINTR;
    }
    if (source) {
        source->service(polled.data() + sourceBase, static_cast<int>(polled.size() - sourceBase));
        result.source = std::any_of(polled.begin() + static_cast<std::ptrdiff_t>(sourceBase),
                                    polled.end(), [](const pollfd& p) { return p.revents != 0; });
    }
    if (n < 0) return result;
    if (polled[0].revents & kReady) {
        TakeWakeups();
        result.interrupted = true;
    }
    const auto sourceBegin = polled.begin() + static_cast<std::ptrdiff_t>(sourceBase);
    result.terminal = (polled[1].revents & kReady) != 0;
    if (polled[2].revents != 0) FlushTerminalOutput();
    result.descriptor = std::any_of(polled.begin() + 3, sourceBegin, [](const pollfd& p) {
        return (p.revents & (kReady | POLLOUT)) != 0;
    });
    return result;
}

WaitResult WaitForDescriptor(int fd) {
    WaitResult result = WaitForInput(fd, -1, WaitFor::kTerminalOnly);
    // The descriptor sat in the terminal's slot, so its readiness moves to the field that
    // describes it.
    result.descriptor = std::exchange(result.terminal, false);
    return result;
}

}  // namespace tty
