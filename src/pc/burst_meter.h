// Tells a burst of output from output whose lines the window's scrollback can take as they
// come: a burst scrolls lines off faster than tunables::kScrollbackLinesPerFrame a frame
// interval. Its lines are held until it slows down to that or pauses.
#pragma once

#include <cstdint>

namespace pc {

class BurstMeter {
  public:
    // lines: a running count of the lines that scrolled off (it only grows); nowMs: a steady
    // clock in milliseconds. True when the lines may go to the window now: no burst is on,
    // measured over a frame interval at least (a burst begins at once when more than a frame's
    // worth come sooner).
    bool Due(uint64_t lines, int64_t nowMs);
    // While a burst is on, the milliseconds until its rate is measured again (at least 1),
    // so that a pause is seen in time; else -1.
    int WaitMs(int64_t nowMs) const;

  private:
    bool on_ = false;
    int64_t measuredMs_ = 0;  // when the rate was last measured
    uint64_t linesThen_ = 0;  // the lines then
};

}  // namespace pc
