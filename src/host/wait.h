// The one blocking wait of the program: on the terminal and on descriptors that other layers
// register, up to a deadline.
#pragma once

namespace host {

void WatchDescriptor(int fd);
void UnwatchDescriptor(int fd);
bool WatchingDescriptors();

struct WaitResult {
    bool terminal = false;     // the terminal has input
    bool descriptor = false;   // a watched descriptor is readable (or closed)
    bool interrupted = false;  // a signal arrived
};

// terminalFd < 0: only the watched descriptors. timeoutMs < 0: no deadline. A wait for a key
// alone leaves the watched descriptors out, so data waiting on them does not end it.
enum class WaitFor { kAnyInput, kTerminalOnly };
WaitResult WaitForInput(int terminalFd, int timeoutMs, WaitFor what = WaitFor::kAnyInput);

}  // namespace host
