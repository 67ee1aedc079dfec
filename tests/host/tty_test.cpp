// A child on a pseudo-terminal enters raw mode and is stopped by a signal; the terminal must
// come back in its normal mode, with the cursor shown on a fresh line, on both ways out.
#include "host/tty.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/wait.h"

namespace {

constexpr char kReady[] = "<ready>";

// In the child: raw mode, then wait; a termination signal leaves through exit(), whose hook
// restores the terminal; a fatal signal kills the child in the wait.
[[noreturn]] void RunChild(int slave) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    if (!host::EnterRawMode()) _exit(10);
    host::TerminalWrite(kReady);
    for (;;) {
        host::WaitForInput(STDIN_FILENO, -1);
        if (host::PendingTerminationSignal() == SIGTERM) std::exit(3);
    }
}

// Everything the master side can read within timeoutMs after the text appears (or not).
std::string ReadUntil(int master, const std::string& text, int timeoutMs) {
    std::string got;
    pollfd p{master, POLLIN, 0};
    while (got.find(text) == std::string::npos && poll(&p, 1, timeoutMs) > 0) {
        char buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

bool Raw(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

TEST(Terminal, RestoredWhenTerminatedOrCrashed) {
    for (int signal : {SIGTERM, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signal));
        int master = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        ASSERT_FALSE(Raw(before));

        std::fflush(nullptr);  // else the child's exit() writes our buffered output to the pty
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(master);
            RunChild(slave);
        }
        EXPECT_NE(ReadUntil(master, kReady, 5000).find(kReady), std::string::npos);
        termios during{};
        ASSERT_EQ(tcgetattr(slave, &during), 0);
        EXPECT_TRUE(Raw(during));

        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
        }
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(ReadUntil(master, "\r\n", 1000), "\x1b[0m\x1b[?25h\x1b[999;1H\r\n");
        close(master);
        close(slave);
    }
}

}  // namespace
