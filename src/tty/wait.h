// The one blocking wait of the program: on the terminal and on descriptors that other layers
// register, up to a deadline.
#pragma once

#include <poll.h>

#include <vector>

namespace tty {

void WatchDescriptor(int fd);
void UnwatchDescriptor(int fd);
bool WatchingDescriptors();
// While on, a watched descriptor also ends a wait when it can be written to (a socket whose
// send buffer had no room).
void WatchWritable(int fd, bool on);

// A source of descriptors of its own (a network device): before each wait on any input it
// appends the descriptors it wants watched, with their events, and may lower the timeout
// (< 0: none); after the wait it is handed back its entries with revents filled in.
struct PollSource {
    void (*fill)(std::vector<pollfd>& fds, int* timeoutMs);
    void (*service)(const pollfd* fds, int count);
};
// nullptr: none.
void SetPollSource(const PollSource* source);
bool HasPollSource();

struct WaitResult {
    bool terminal = false;     // the terminal has input
    bool descriptor = false;   // a watched descriptor is readable (or closed), or writable
    bool source = false;       // one of the poll source's descriptors is ready
    bool interrupted = false;  // a signal arrived
};

// terminalFd < 0: only the watched descriptors. timeoutMs < 0: no deadline. A wait for a key
// alone leaves the watched descriptors and the poll source out, so data waiting on them does
// not end it. While output to the terminal is queued, room for it ends any wait too: the wait
// hands on what the terminal takes, and the caller may draw again.
enum class WaitFor { kAnyInput, kTerminalOnly };
WaitResult WaitForInput(int terminalFd, int timeoutMs, WaitFor what = WaitFor::kAnyInput);
// Blocks until fd alone is readable (or closed) or a signal arrives (descriptor or
// interrupted): for a descriptor that tells of an event, such as a child's end (a pidfd).
WaitResult WaitForDescriptor(int fd);

}  // namespace tty
