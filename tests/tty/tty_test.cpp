// A child on a pseudo-terminal enters raw mode and is stopped by a signal; the terminal must
// come back in its normal mode, with bracketed paste off and the cursor shown on a fresh line,
// on every way out.
#include "tty/tty.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tty/clock.h"
#include "tty/wait.h"
#include "tunables.h"

namespace {

constexpr char kReady[] = "<ready>";
constexpr char kLent[] = "<lent>";
constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kLend[] = "\x1b[?2004l\x1b[0m\x1b[?25h";
constexpr char kLeave[] = "\x1b[?2004l\x1b[0m\x1b[?25h\x1b[999;1H\r\n";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// What the child does before it waits: lend the terminal and take it back.
struct ChildSteps {
    std::vector<int> mouseModes = {};  // set one after the other, before the lend
    bool lend = false;
    const char* title = nullptr;  // set first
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
    if (steps.title) tty::SetWindowTitle(steps.title);
    for (const int mode : steps.mouseModes) tty::SetMouseReports(mode);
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
    size_t searchFrom = 0;  // only the new bytes and the text's length before them
    pollfd p{master, POLLIN, 0};
    while (got.find(text, searchFrom) == std::string::npos && poll(&p, 1, timeoutMs) > 0) {
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        searchFrom = got.size() >= text.size() ? got.size() - text.size() : 0;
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
    run.left = ReadUntil(master, "\r\n", 1000);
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

// A host's title goes over the terminal's own, pushed on its title stack first; lending the
// terminal and every way out empty the title and pop the terminal's own back, taking the
// terminal back shows the host's again.
TEST(Terminal, HostTitleOnlyWhileRaw) {
    constexpr char kPush[] = "\x1b[22;0t";
    constexpr char kTitle[] = "\x1b]2;host \xe6\x97\xa5\x1b\\";
    constexpr char kPop[] = "\x1b]2;\x1b\\\x1b[23;0t";
    for (int signal : {SIGTERM, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signal));
        ChildRun run;
        ASSERT_NO_FATAL_FAILURE(
            RunUntilSignal(signal, {.lend = true, .title = "host \xe6\x97\xa5"}, run));
        EXPECT_EQ(run.started, std::string(kPasteOn) + kPush + kTitle + kPop + kLend + kLent +
                                   kPasteOn + kPush + kTitle + kReady);
        EXPECT_EQ(run.left, std::string(kPop) + kLeave);
    }
}

// Mouse reports are on while the terminal is raw, in the SGR form: a new mode turns the last
// off first, a lend turns them off and taking the terminal back on again, and every way out
// turns them off before the terminal's normal mode.
TEST(Terminal, MouseReportsOnlyWhileRaw) {
    const std::string on1000 = "\x1b[?1000h\x1b[?1006h";
    const std::string on1003 = "\x1b[?1003h\x1b[?1006h";
    for (int signal : {SIGTERM, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signal));
        ChildRun run;
        ASSERT_NO_FATAL_FAILURE(
            RunUntilSignal(signal, {.mouseModes = {9, 1003}, .lend = true}, run));
        EXPECT_EQ(run.started, kPasteOn + on1000 + kMouseOff + on1003 + kMouseOff + kLend + kLent +
                                   kPasteOn + on1003 + kReady);
        EXPECT_EQ(run.left, kMouseOff + std::string(kLeave));
    }
    ChildRun off;
    ASSERT_NO_FATAL_FAILURE(RunUntilSignal(SIGTERM, {.mouseModes = {1000, 0}}, off));
    EXPECT_EQ(off.started, kPasteOn + on1000 + kMouseOff + kReady);
    EXPECT_EQ(off.left, kLeave);
}

constexpr char kContinued[] = "<continued>";

// In the child: raw mode (lent when asked), then a wait that reports every continue. Its own
// process group, whose parent is outside it in the same session, may stop (an orphaned one
// may not).
[[noreturn]] void RunStoppableChild(int slave, bool lend, int mouseMode) {
    setpgid(0, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (!tty::EnterRawMode()) _exit(10);
    tty::SetMouseReports(mouseMode);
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
    int mouseMode = 0;  // mouse reports on before the stop
};

// A stop puts the terminal back first (SIGTSTP; SIGSTOP cannot be caught, and a shell resets
// the modes itself), and the continue enters raw mode and bracketed paste again and wakes the
// wait; while the terminal is lent, neither changes it.
TEST(Terminal, StopAndContinue) {
    const std::string pasteOn = std::string(kPasteOn) + kContinued;
    const std::string mouseLeave = kMouseOff + std::string(kLeave);
    const std::string mouseOn = kPasteOn + std::string("\x1b[?1002h\x1b[?1006h") + kContinued;
    const StopCase cases[] = {
        {SIGTSTP, false, mouseLeave.c_str(), false, mouseOn.c_str(), true, 1002},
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
            RunStoppableChild(slave, c.lend, c.mouseMode);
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

// More than a pseudo-terminal holds: its first writes fill the terminal, the rest is queued.
std::string BigOutput() {
    std::string text;
    for (int line = 0; text.size() < (1 << 20); ++line) text += std::to_string(line) + "\r\n";
    return text;
}

enum class AfterQueue { kWaitUntilSent, kWaitForSignals };

// In the child: raw mode, BigOutput() written, and a byte on report once TerminalWrite has
// returned: 'q' with output queued, 's' with all of it sent. Then either waits until the queue
// has gone out and writes kReady, or only waits; a termination signal leaves through exit().
// On the fake clock its waits with a deadline take no real time.
[[noreturn]] void RunWritingChild(int slave, int report, AfterQueue after, bool fakeClock) {
    tty::UseFakeClock(fakeClock);
    setpgid(0, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    if (!tty::EnterRawMode()) _exit(10);
    tty::TerminalWrite(BigOutput());
    const char queued = tty::TerminalOutputQueued() ? 'q' : 's';
    if (write(report, &queued, 1) != 1) _exit(11);
    if (after == AfterQueue::kWaitUntilSent) {
        while (tty::TerminalOutputQueued()) tty::WaitForInput(STDIN_FILENO, -1);
        tty::TerminalWrite(kReady);
    }
    for (;;) {
        tty::WaitForInput(STDIN_FILENO, -1);
        if (tty::PendingTerminationSignal()) std::exit(3);
    }
}

// A writing child on a fresh pseudo-terminal whose output nobody reads until it has reported.
struct WritingChild {
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    char reported = 0;
    termios before{};

    explicit WritingChild(AfterQueue after, bool fakeClock = false) {
        int report[2];
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(report) != 0) return;
        tcgetattr(slave, &before);
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(master);
            close(report[0]);
            RunWritingChild(slave, report[1], after, fakeClock);
        }
        close(report[1]);
        pollfd p{report[0], POLLIN, 0};
        if (poll(&p, 1, 5000) == 1 && read(report[0], &reported, 1) != 1) reported = 0;
        close(report[0]);
    }
    ~WritingChild() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
        close(slave);
    }
    // The exit status within ms, or -1 when the child is still running then.
    int WaitExit(int ms) {
        const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        pollfd p{ended, POLLIN, 0};
        const bool exited = ended >= 0 && poll(&p, 1, ms) == 1;
        if (ended >= 0) close(ended);
        int status = 0;
        if (!exited || waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// TerminalWrite returns at once with what the terminal cannot take queued; the wait sends it
// on as the terminal drains, all of it and in order.
TEST(TerminalOutput, QueuedWithoutBlockingAndSentInOrder) {
    WritingChild child(AfterQueue::kWaitUntilSent);
    ASSERT_EQ(child.reported, 'q');
    const std::string shown = ReadUntil(child.master, kReady, 5000);
    EXPECT_TRUE(shown == kPasteOn + BigOutput() + kReady) << shown.size() << " bytes";
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.WaitExit(5000), 3);
    EXPECT_EQ(ReadUntil(child.master, "\r\n", 1000), kLeave);
}

// A stop writes what is still queued before the terminal is put back, so the leaving sequence
// never lands inside a half-written one.
TEST(TerminalOutput, StopSendsTheQueueBeforeLeaving) {
    WritingChild child(AfterQueue::kWaitForSignals);
    ASSERT_EQ(child.reported, 'q');
    kill(child.pid, SIGTSTP);
    const std::string shown = ReadUntil(child.master, kLeave, 5000);
    EXPECT_TRUE(shown == kPasteOn + BigOutput() + kLeave) << shown.size() << " bytes";
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, WUNTRACED), child.pid);
    EXPECT_TRUE(WIFSTOPPED(status)) << status;
    kill(child.pid, SIGTERM);
    kill(child.pid, SIGCONT);
    EXPECT_EQ(child.WaitExit(5000), 3);
}

// A terminal that never takes the queue cannot hold the exit after a termination signal: the
// queue is dropped and the modes come back all the same (on the fake clock: the give-up is
// kTerminalDrainAfterSignalMs on the program's clock, which its waits move on).
TEST(TerminalOutput, TerminationEndsADrainTheTerminalNeverTakes) {
    WritingChild child(AfterQueue::kWaitForSignals, true);
    ASSERT_EQ(child.reported, 'q');
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.WaitExit(5000), 3);
    termios after{};
    ASSERT_EQ(tcgetattr(child.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, child.before.c_lflag);
}

}  // namespace
