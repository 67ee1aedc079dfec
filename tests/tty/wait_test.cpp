// The wait reports which of the watched descriptors became ready, and times out otherwise; on
// the fake clock its time-out moves the clock instead of taking real time.
#include "tty/wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tty/clock.h"

namespace {

TEST(WaitForInput, ReportsWatchedDescriptorsAndTimesOut) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    tty::WatchDescriptor(fds[0]);
    tty::WatchDescriptor(fds[0]);  // watching twice is watching once

    tty::WaitResult r = tty::WaitForInput(-1, 10);
    EXPECT_FALSE(r.descriptor || r.terminal || r.interrupted);

    ASSERT_EQ(write(fds[1], "x", 1), 1);
    r = tty::WaitForInput(-1, 1000);
    EXPECT_TRUE(r.descriptor);
    EXPECT_FALSE(r.terminal);

    // The "terminal" side is any descriptor the caller names.
    r = tty::WaitForInput(fds[0], 1000);
    EXPECT_TRUE(r.terminal);

    // Waiting for a key alone: the readable watched descriptor does not end the wait.
    r = tty::WaitForInput(-1, 10, tty::WaitFor::kTerminalOnly);
    EXPECT_FALSE(r.descriptor || r.terminal);

    tty::UnwatchDescriptor(fds[0]);
    r = tty::WaitForInput(-1, 10);
    EXPECT_FALSE(r.descriptor);
    close(fds[0]);
    close(fds[1]);
}

// On the fake clock a wait with a deadline that nothing ends moves the clock on by its whole
// timeout instead of sleeping; one that input ends, and a wait of 0, move it not at all. Back
// on the real clock, time goes on from where the fake one stood.
TEST(FakeClock, WaitsMoveItInsteadOfSleeping) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    tty::WatchDescriptor(fds[0]);
    tty::UseFakeClock(true);
    const uint64_t start = tty::NowMs();
    EXPECT_FALSE(tty::WaitForInput(-1, 60000).descriptor);
    EXPECT_EQ(tty::NowMs() - start, 60000u);
    EXPECT_FALSE(tty::WaitForInput(-1, 0).descriptor);
    tty::AdvanceClock(250);
    EXPECT_EQ(tty::NowMs() - start, 60250u);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(tty::WaitForInput(-1, 60000).descriptor);
    EXPECT_EQ(tty::NowMs() - start, 60250u);
    tty::UseFakeClock(false);
    EXPECT_GE(tty::NowMs() - start, 60250u);
    tty::UnwatchDescriptor(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
