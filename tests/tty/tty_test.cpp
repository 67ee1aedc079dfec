// A child on a pseudo-terminal enters raw mode and is stopped by a signal; the terminal must
// come back in its normal mode, with bracketed paste off and the cursor shown on a fresh line,
// on every way out.
#include "tty/tty.h"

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

#include "tty/wait.h"

namespace {

constexpr char kReady[] = "<ready>";
constexpr char kLent[] = "<lent>";
constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kLend[] = "\x1b[?2004l\x1b[0m\x1b[?25h";
constexpr char kLeave[] = "\x1b[?2004l\x1b[0m\x1b[?25h\x1b[999;1H\r\n";

// What the child does before it waits: lend the terminal and take it back, leave a warning.
struct ChildSteps {
    bool lend = false;
    const char* warning = nullptr;
};

// In the child: raw mode and its steps, then wait; a termination signal leaves through
// exit(), whose hook restores the terminal; a fatal signal kills the child in the wait.
[[noreturn]] void RunChild(int slave, const ChildSteps& steps) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (!tty::EnterRawMode()) _exit(10);
    if (steps.warning) tty::WarnAfterRestore(steps.warning);
    if (steps.lend) {
        tty::LendTerminal();
        tty::TerminalWrite(kLent);
        tty::TakeTerminal();
    }
    tty::TerminalWrite(kReady);
    for (;;) {
        tty::WaitForInput(STDIN_FILENO, -1);
        if (tty::PendingTerminationSignal()) std::exit(3);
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

// One child on a fresh pseudo-terminal, sent a signal once it is ready.
struct ChildRun {
    std::string started;  // the output up to kReady
    std::string left;     // the output after the signal, up to its last line end
    termios before{};
    termios during{};
    termios after{};
    int status = 0;
};

void RunUntilSignal(int signal, const ChildSteps& steps, ChildRun& run) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &run.before), 0);
    ASSERT_FALSE(Raw(run.before));

    std::fflush(nullptr);  // else the child's exit() writes our buffered output to the pty
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(master);
        RunChild(slave, steps);
    }
    run.started = ReadUntil(master, kReady, 5000);
    ASSERT_EQ(tcgetattr(slave, &run.during), 0);

    kill(child, signal);
    ASSERT_EQ(waitpid(child, &run.status, 0), child);
    ASSERT_EQ(tcgetattr(slave, &run.after), 0);
    const std::string end = steps.warning ? std::string(steps.warning) + "\r\n" : "\r\n";
    run.left = ReadUntil(master, end, 1000);
    close(master);
    close(slave);
}

void ExpectModesRestored(const ChildRun& run) {
    EXPECT_EQ(run.after.c_lflag, run.before.c_lflag);
    EXPECT_EQ(run.after.c_iflag, run.before.c_iflag);
    EXPECT_EQ(run.after.c_oflag, run.before.c_oflag);
}

TEST(Terminal, RestoredWhenTerminatedOrCrashed) {
    for (int signal : {SIGTERM, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signal));
        ChildRun run;
        ASSERT_NO_FATAL_FAILURE(RunUntilSignal(signal, {}, run));
        EXPECT_NE(run.started.find(kReady), std::string::npos);
        EXPECT_TRUE(Raw(run.during));
        if (signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3) << run.status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << run.status;
        }
        ExpectModesRestored(run);
        EXPECT_EQ(run.left, kLeave);
    }
}

// Every signal that would end the program by default takes the way of SIGTERM.
TEST(Terminal, RestoredOnEveryTerminationSignal) {
    const int signals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,  SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,  SIGPWR,  SIGIO,
                           SIGSTKFLT, SIGSYS,  SIGTRAP, SIGRTMIN, SIGRTMAX};
    for (int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        ChildRun run;
        ASSERT_NO_FATAL_FAILURE(RunUntilSignal(signal, {}, run));
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3) << run.status;
        ExpectModesRestored(run);
        EXPECT_EQ(run.left, kLeave);
    }
}

// Bracketed paste is on exactly while the terminal is raw: off while it is lent, on again when
// it is taken back.
TEST(Terminal, BracketedPasteOnlyWhileRaw) {
    ChildRun run;
    ASSERT_NO_FATAL_FAILURE(RunUntilSignal(SIGTERM, {.lend = true}, run));
    EXPECT_EQ(run.started, std::string(kPasteOn) + kLend + kLent + kPasteOn + kReady);
    EXPECT_TRUE(Raw(run.during));
    EXPECT_EQ(run.left, kLeave);
}

// The warning comes after the terminal is back in its normal mode, as one line of its own.
TEST(Terminal, WarningAfterRestore) {
    ChildRun run;
    ASSERT_NO_FATAL_FAILURE(RunUntilSignal(SIGTERM, {.warning = "<warning>"}, run));
    ExpectModesRestored(run);
    EXPECT_EQ(run.left, std::string(kLeave) + "<warning>\r\n");
}

constexpr char kContinued[] = "<continued>";

// In the child: raw mode (lent when asked), then a wait that reports every continue. Its own
// process group, whose parent is outside it in the same session, may stop (an orphaned one
// may not).
[[noreturn]] void RunStoppableChild(int slave, bool lend) {
    setpgid(0, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (!tty::EnterRawMode()) _exit(10);
    if (lend) tty::LendTerminal();
    tty::TerminalWrite(kReady);
    for (;;) {
        tty::WaitForInput(STDIN_FILENO, -1);
        if (tty::ResumeAfterStop()) tty::TerminalWrite(kContinued);
        if (tty::PendingTerminationSignal()) std::exit(3);
    }
}

struct StopCase {
    int signal;
    bool lend;
    const char* whileStopped;  // written before the stop
    bool rawWhileStopped;
    const char* onContinue;  // written when continued
    bool rawAfterContinue;
};

// A stop puts the terminal back first (SIGTSTP; SIGSTOP cannot be caught, and a shell resets
// the modes itself), and the continue enters raw mode and bracketed paste again and wakes the
// wait; while the terminal is lent, neither changes it.
TEST(Terminal, StopAndContinue) {
    const std::string pasteOn = std::string(kPasteOn) + kContinued;
    const StopCase cases[] = {
        {SIGTSTP, false, kLeave, false, pasteOn.c_str(), true},
        {SIGSTOP, false, "", true, pasteOn.c_str(), true},
        {SIGTTIN, false, "", true, pasteOn.c_str(), true},
        {SIGTSTP, true, "", false, kContinued, false},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.lend ? ", lent" : ""));
        int master = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(master);
            RunStoppableChild(slave, c.lend);
        }
        ReadUntil(master, kReady, 5000);

        kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        EXPECT_TRUE(WIFSTOPPED(status)) << status;
        termios stopped{};
        ASSERT_EQ(tcgetattr(slave, &stopped), 0);
        EXPECT_EQ(Raw(stopped), c.rawWhileStopped);
        EXPECT_EQ(ReadUntil(master, "<never written>", 200), c.whileStopped);

        ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);  // as a shell does when it takes over
        kill(child, SIGCONT);
        EXPECT_EQ(ReadUntil(master, kContinued, 5000), c.onContinue);
        termios continued{};
        ASSERT_EQ(tcgetattr(slave, &continued), 0);
        EXPECT_EQ(Raw(continued), c.rawAfterContinue);

        kill(child, SIGTERM);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        close(master);
        close(slave);
    }
}

}  // namespace
