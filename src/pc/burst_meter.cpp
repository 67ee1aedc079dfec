/*
 * Due weighs a line count's growth against an allowance per frame interval and keeps the verdict
 * that WaitMs relies on.
 */
#include "pc/burst_meter.h"

#include "tunables.h"

namespace pc {

namespace {

constexpr int64_t kIntervalMs = tunables::kFrameIntervalMs;
constexpr auto kFramesWorth = static_cast<uint64_t>(tunables::kScrollbackLinesPerFrame);

}  // namespace

bool BurstMeter::Due(uint64_t lines, int64_t nowMs) {
    const uint64_t recent = lines > linesThen_ ? lines - linesThen_ : 0;
    const int64_t elapsedMs = nowMs - measuredMs_;
    if (elapsedMs >= kIntervalMs) {
        // Cross-multiplied, so no division rounds: over two intervals, exactly twice kFramesWorth
        // is still no burst.
        on_ = recent * static_cast<uint64_t>(kIntervalMs) >
              kFramesWorth * static_cast<uint64_t>(elapsedMs);
        measuredMs_ = nowMs;
        linesThen_ = lines;
    } else if (recent > kFramesWorth) {
        // The baseline stays put, so only a measurement over a full interval can end the burst.
        on_ = true;
    }
    return !on_;
}

int BurstMeter::WaitMs(int64_t nowMs) const {
    if (!on_) return -1;
    const int64_t left = measuredMs_ + kIntervalMs - nowMs;
    return left > 0 ? static_cast<int>(left) : 1;
}

}  // namespace pc
