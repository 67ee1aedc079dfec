// The program's clock made fake for as long as this lives (tty::UseFakeClock): time passes only
// in the waits, which take none of the real time. For tests whose far end answers at once, in
// the program's own thread (a fake frame device, the recording transport): a real peer would
// find the clock gone on before it could answer.
#pragma once

#include "tty/clock.h"

namespace testing_support {

class FakeClock {
  public:
    FakeClock() { tty::UseFakeClock(true); }
    ~FakeClock() { tty::UseFakeClock(false); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
};

}  // namespace testing_support
