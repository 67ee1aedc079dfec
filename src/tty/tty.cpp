// Terminal modes and the signal handlers that guard them. Everything a signal handler touches
// is a plain static written before the handlers can run, and the handlers use only
// async-signal-safe calls (tcsetattr, write, sigaction, sigprocmask, raise).
#include "tty/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

namespace tty {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
// Raw mode also turns on bracketed paste, so that the key decoder can tell pasted text from
// typed keys; every way back to the normal mode turns it off.
constexpr char kEnterSequence[] = "\x1b[?2004h";
// Bracketed paste off, colours reset, cursor shown, then to the bottom row (CUP clamps) and
// onto a new line.
constexpr char kLeaveSequence[] = "\x1b[?2004l\x1b[0m\x1b[?25h\x1b[999;1H\r\n";
constexpr char kLendSequence[] = "\x1b[?2004l\x1b[0m\x1b[?25h";
// The host's window title: the terminal's own goes on its title stack first, and comes back
// from it after an empty title (which stays where the terminal has no stack).
constexpr char kTitlePush[] = "\x1b[22;0t";
constexpr char kTitlePop[] = "\x1b]2;\x1b\\\x1b[23;0t";
// Every mouse mode off, whichever was on; written before the leaving sequence while one is.
constexpr char kMouseOffSequence[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// Every signal whose default action ends the program and that it can survive to leave through
// its normal exit. SIGINT stays here only until the session takes it over.
constexpr int kTerminationSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
    SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGIO,   SIGSTKFLT, SIGSYS,  SIGTRAP,
};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

termios normalMode;
termios rawMode;
volatile sig_atomic_t rawActive = 0;
volatile sig_atomic_t lent = 0;
volatile sig_atomic_t terminationSignal = 0;
volatile sig_atomic_t windowResized = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t titlePushed = 0;  // the terminal's own title is on its stack
std::string windowTitle;
bool titleSet = false;                // the host has set windowTitle
volatile sig_atomic_t mouseMode = 0;  // the mouse reports asked for (SetMouseReports)
int wakeupPipe[2] = {-1, -1};
bool handlersInstalled = false;
bool exitHookInstalled = false;
struct sigaction interruptBeforeLend;
struct sigaction quitBeforeLend;
// Room for the fatal-signal handler when the stack itself overflowed.
alignas(16) char alternateStack[64 * 1024];

void SetAction(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void PopTitleFromSignal() {
    if (!titlePushed) return;
    WriteBlocking(kOut, kTitlePop, sizeof kTitlePop - 1);
    titlePushed = 0;
}

// In raw mode: the host's title, over the terminal's own, which is pushed first.
void ShowWindowTitle() {
    if (!titleSet || !rawActive) return;
    if (!titlePushed) {
        TerminalWrite(kTitlePush);
        titlePushed = 1;
    }
    TerminalWrite("\x1b]2;" + windowTitle + "\x1b\\");
}

void PopWindowTitle() {
    if (!titlePushed) return;
    TerminalWrite(kTitlePop);
    titlePushed = 0;
}

void WakeUp() {
    const char byte = 0;
    if (write(wakeupPipe[1], &byte, 1) < 0) {
        // The pipe is full: a wakeup is already waiting.
    }
}

void OnTermination(int signal) {
    const int savedErrno = errno;
    terminationSignal = signal;
    WakeUp();
    errno = savedErrno;
}

void OnWindowChange(int) {
    const int savedErrno = errno;
    windowResized = 1;
    WakeUp();
    errno = savedErrno;
}

void WriteMouseOffFromSignal() {
    if (mouseMode) WriteBlocking(kOut, kMouseOffSequence, sizeof kMouseOffSequence - 1);
}

// The sequences that turn the reports of a mode on (X10's 9 as 1000, whose presses are its).
std::string MouseOnSequence(int mode) {
    return "\x1b[?" + std::to_string(mode == 9 ? 1000 : mode) + "h\x1b[?1006h";
}

// Raw mode's own modes, entered or entered again.
void WriteEnterSequence() {
    TerminalWrite(kEnterSequence);
    if (mouseMode) TerminalWrite(MouseOnSequence(mouseMode));
}

// Before the terminal goes back to its normal mode.
void WriteMouseOff() {
    if (mouseMode) TerminalWrite(kMouseOffSequence);
}

// A stop from the keyboard or the shell: the terminal goes back to its normal mode before the
// program stops, unless it is lent (then it is the child's, as the child left it).
void OnStop(int signal) {
    const int savedErrno = errno;
    if (rawActive && !lent) {
        WriteQueuedOutputFromSignal();
        PopTitleFromSignal();
        WriteMouseOffFromSignal();
        WriteBlocking(kOut, kLeaveSequence, sizeof kLeaveSequence - 1);
        tcsetattr(kIn, TCSADRAIN, &normalMode);
    }
    // Stop by the default action: it is pending until the signal is unblocked, and the program
    // stops there until it is continued.
    SetAction(signal, SIG_DFL, 0);
    raise(signal);
    sigset_t pending;
    sigemptyset(&pending);
    sigaddset(&pending, signal);
    sigprocmask(SIG_UNBLOCK, &pending, nullptr);
    SetAction(signal, OnStop, SA_RESTART);
    errno = savedErrno;
}

// Continued after any stop (also SIGSTOP, SIGTTIN and SIGTTOU, which it cannot catch or leaves
// to their default): the loop enters raw mode again and redraws.
void OnContinue(int) {
    const int savedErrno = errno;
    continued = 1;
    WakeUp();
    errno = savedErrno;
}

void OnFatalSignal(int signal) {
    if (rawActive) {
        WriteQueuedOutputFromSignal();
        PopTitleFromSignal();
        WriteMouseOffFromSignal();
        WriteBlocking(kOut, kLeaveSequence, sizeof kLeaveSequence - 1);
        tcsetattr(kIn, TCSADRAIN, &normalMode);
    }
    // SA_RESETHAND has put back the default action: die of the signal itself.
    raise(signal);
}

// The normal mode, once everything written in raw mode has gone out; the mode change waits for
// the terminal to take it unless the terminal stopped taking output.
void LeaveRawMode() {
    const bool drained = DrainTerminalOutput();
    tcsetattr(kIn, drained ? TCSADRAIN : TCSANOW, &normalMode);
}

void RestoreAtExit() {
    RestoreTerminal();
}

}  // namespace

bool TerminalAttached() {
    return isatty(kIn) == 1 && isatty(kOut) == 1;
}

bool TerminalSize(int& rows, int& cols) {
    winsize size{};
    if (ioctl(kOut, TIOCGWINSZ, &size) != 0 && ioctl(kIn, TIOCGWINSZ, &size) != 0) return false;
    if (size.ws_row == 0 || size.ws_col == 0) return false;
    rows = size.ws_row;
    cols = size.ws_col;
    return true;
}

void InstallSignalHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    if (pipe2(wakeupPipe, O_CLOEXEC | O_NONBLOCK) != 0) wakeupPipe[0] = wakeupPipe[1] = -1;
    // No SA_RESTART: a blocking call returns EINTR.
    for (int signal : kTerminationSignals) SetAction(signal, OnTermination, 0);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) SetAction(signal, OnTermination, 0);
    SetAction(SIGPIPE, SIG_IGN, 0);
    // Restarted: a resize must not make a file read or write fail.
    SetAction(SIGWINCH, OnWindowChange, SA_RESTART);
    SetAction(SIGTSTP, OnStop, SA_RESTART);
    SetAction(SIGCONT, OnContinue, SA_RESTART);
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    const int onStack = sigaltstack(&stack, nullptr) == 0 ? SA_ONSTACK : 0;
    for (int signal : kFatalSignals) {
        SetAction(signal, OnFatalSignal, SA_RESETHAND | SA_NODEFER | onStack);
    }
}

bool EnterRawMode() {
    if (rawActive) return true;
    if (tcgetattr(kIn, &normalMode) != 0) return false;
    rawMode = normalMode;
    cfmakeraw(&rawMode);
    rawMode.c_cc[VMIN] = 1;
    rawMode.c_cc[VTIME] = 0;
    InstallSignalHandlers();
    if (!exitHookInstalled) exitHookInstalled = std::atexit(RestoreAtExit) == 0;
    if (tcsetattr(kIn, TCSADRAIN, &rawMode) != 0) return false;
    rawActive = 1;
    WriteEnterSequence();
    return true;
}

void RestoreTerminal(int promptRow) {
    if (!rawActive) return;
    PopWindowTitle();
    WriteMouseOff();
    if (promptRow > 0) {
        TerminalWrite(kLendSequence);
        TerminalWrite("\x1b[" + std::to_string(promptRow) + ";1H");
    } else {
        TerminalWrite(kLeaveSequence);
    }
    LeaveRawMode();
    rawActive = 0;
}

void LendTerminal() {
    if (!rawActive) return;
    PopWindowTitle();
    WriteMouseOff();
    TerminalWrite(kLendSequence);
    LeaveRawMode();
    rawActive = 0;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interruptBeforeLend);
    sigaction(SIGQUIT, &ignore, &quitBeforeLend);
    lent = 1;
}

void TakeTerminal() {
    if (!lent) return;
    lent = 0;
    sigaction(SIGINT, &interruptBeforeLend, nullptr);
    sigaction(SIGQUIT, &quitBeforeLend, nullptr);
    if (tcsetattr(kIn, TCSADRAIN, &rawMode) != 0) return;
    rawActive = 1;
    WriteEnterSequence();
    ShowWindowTitle();
}

void SetWindowTitle(std::string_view utf8) {
    windowTitle = utf8;
    titleSet = true;
    ShowWindowTitle();
}

const std::string& WindowTitle() {
    return windowTitle;
}

void SetMouseReports(int mode) {
    if (mode == mouseMode) return;
    // A change of mode turns the old one off first: not every terminal lets a new mode
    // replace the last.
    if (rawActive && !lent) {
        if (mouseMode) TerminalWrite(kMouseOffSequence);
        if (mode) TerminalWrite(MouseOnSequence(mode));
    }
    mouseMode = mode;
}

bool TakeWindowResized() {
    if (!windowResized) return false;
    windowResized = 0;
    return true;
}

bool ResumeAfterStop() {
    if (!continued) return false;
    continued = 0;
    if (rawActive && !lent && tcsetattr(kIn, TCSADRAIN, &rawMode) == 0) {
        WriteEnterSequence();
        ShowWindowTitle();
    }
    return true;
}

int PendingTerminationSignal() {
    return terminationSignal;
}

int TerminationWakeupFd() {
    return wakeupPipe[0];
}

void TakeWakeups() {
    char bytes[64];
    while (read(wakeupPipe[0], bytes, sizeof bytes) > 0) {
    }
}

void ResetSignalsForChild() {
    for (int signal : {SIGINT, SIGQUIT, SIGPIPE}) SetAction(signal, SIG_DFL, 0);
}

}  // namespace tty
