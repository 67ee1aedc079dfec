// When the lines that scroll off may go to the window's scrollback: as they come, unless they
// come faster than a frame's worth a frame interval; then not before the output slows down to
// that or pauses.
#include "pc/burst_meter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tunables.h"

namespace {

constexpr int kFrame = tunables::kFrameIntervalMs;
constexpr int kWorth = tunables::kScrollbackLinesPerFrame;

// A frame drawn at atMs after lines more scrolled off; due: whether it hands them over.
struct Frame {
    int lines;
    int atMs;
    bool due;
};

TEST(BurstMeter, HoldsTheLinesOfOutputFasterThanAFramesWorthAFrameUntilItSlowsOrPauses) {
    const struct {
        const char* what;
        std::vector<Frame> frames;
    } cases[] = {
        {"a frame's worth every frame goes as it comes",
         {{kWorth, 1000, true}, {kWorth, 1000 + kFrame, true}, {kWorth, 1000 + 2 * kFrame, true}}},
        {"many lines at once after a quiet time go at once", {{20 * kWorth, 5000, true}}},
        {"a flood is held until it pauses",
         {{5 * kWorth, 1000, true},
          {5 * kWorth, 1000 + kFrame, false},
          {5 * kWorth, 1000 + 2 * kFrame, false},
          {0, 1000 + 2 * kFrame + 5, false},  // too soon to tell
          {0, 1000 + 3 * kFrame, true}}},
        {"more than a frame's worth sooner than a frame begins a burst at once",
         {{1, 1000, true},
          {kWorth + 1, 1005, false},
          {0, 1000 + kFrame, false},
          {0, 1000 + 2 * kFrame, true}}},
        {"lines soon after a hand-over count with those before it",
         {{1, 1000, true}, {kWorth / 2 + 1, 1005, true}, {kWorth / 2 + 1, 1010, false}}},
        {"a burst ends when it slows down to a frame's worth",
         {{1, 1000, true},
          {3 * kWorth, 1000 + kFrame, false},
          {kWorth, 1000 + 2 * kFrame, true},
          {kWorth, 1000 + 3 * kFrame, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pc::BurstMeter meter;
        uint64_t lines = 0;  // the running count
        for (const Frame& frame : c.frames) {
            SCOPED_TRACE(frame.atMs);
            lines += static_cast<uint64_t>(frame.lines);
            const bool due = meter.Due(lines, frame.atMs);
            EXPECT_EQ(due, frame.due);
            EXPECT_EQ(meter.WaitMs(frame.atMs) < 0, due);
        }
    }
}

// While lines are held, a wait ends when the rate can be measured again, never at once.
TEST(BurstMeter, AWaitWhileLinesAreHeldEndsWhenTheRateIsMeasuredAgain) {
    pc::BurstMeter meter;
    EXPECT_EQ(meter.WaitMs(1000), -1);
    ASSERT_TRUE(meter.Due(1, 1000));
    ASSERT_FALSE(meter.Due(1 + kWorth + 1, 1004));
    EXPECT_EQ(meter.WaitMs(1004), kFrame - 4);
    EXPECT_EQ(meter.WaitMs(1000 + kFrame), 1);
    EXPECT_EQ(meter.WaitMs(1000 + 5 * kFrame), 1);
}

}  // namespace
