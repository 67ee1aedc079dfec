#include "tty/clock.h"

#include <time.h>

namespace tty {
namespace {

bool fake = false;
uint64_t fakeUs = 0;      // the clock while it is fake
uint64_t advancedUs = 0;  // added to the real clock

uint64_t RealUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

uint64_t NowUs() {
    return fake ? fakeUs : RealUs() + advancedUs;
}

void AdvanceClock(uint64_t ms) {
    (fake ? fakeUs : advancedUs) += ms * 1000;
}

void UseFakeClock(bool on) {
    if (on == fake) return;
    if (on) {
        fakeUs = NowUs();
    } else {
        const uint64_t real = RealUs();  // the real clock goes on from fakeUs, never back
        if (fakeUs > real + advancedUs) advancedUs = fakeUs - real;
    }
    fake = on;
}

int ClockPoll(pollfd* fds, size_t count, int timeoutMs) {
    if (!fake || timeoutMs <= 0) return poll(fds, count, timeoutMs);
    const int ready = poll(fds, count, 0);
    if (ready == 0) AdvanceClock(static_cast<uint64_t>(timeoutMs));
    return ready;
}

}  // namespace tty
