// The program's one clock. Every timer, time-out and interval reads it (the layers above
// through pc::DosMilliseconds), and every wait with a deadline waits on it through ClockPoll.
// The wall-clock date and time (file names, file times) are not this clock: pc::DosGetDate.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace tty {

// Microseconds on a clock that never goes back; NowMs is the same clock in milliseconds.
uint64_t NowUs();
inline uint64_t NowMs() {
    return NowUs() / 1000;
}

// Moves the clock on at once, as if ms had passed.
void AdvanceClock(uint64_t ms);

// Tests: while the fake clock is on, the clock stands still but for AdvanceClock and the
// waits, which never sleep: a wait with a deadline looks once at what is ready and, when
// nothing is, moves the clock on by its whole wait and returns. A wait without a deadline
// still blocks on its descriptors. Switching it off goes on from where it stood.
void UseFakeClock(bool on);

// poll() against the clock (timeoutMs < 0: no deadline).
int ClockPoll(pollfd* fds, size_t count, int timeoutMs);

}  // namespace tty
