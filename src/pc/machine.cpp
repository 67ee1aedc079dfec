/*
 * Starts the PC in one of three hosting modes, and passes the terminal to a child program and
 * back. Both boots clear the keys, hooks, vectors and DOS handlers through ResetMachine, so a
 * caller must set up its own after booting. LendConsole and ReclaimConsole work as a pair and do
 * nothing off the terminal.
 */
#include "pc/machine.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "pc/ansi_driver.h"
#include "pc/dos.h"
#include "pc/hosting.h"
#include "pc/hosting_mode.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "tty/tty.h"

namespace pc {

namespace {

constexpr int kDefaultRows = 25;
constexpr int kDefaultCols = 80;

// The console driver is there when standard output is a terminal that interprets sequences.
bool TerminalInterpretsSequences() {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && term && *term && std::strcmp(term, "dumb") != 0;
}

void ResetMachine(int rows, int cols) {
    ResetScreen(rows, cols);
    ResetAnsiDriver();
    TapConsoleOutput(nullptr);
    ClearKeys();
    SetKeyWaitHook(nullptr);
    ClearInterruptVectors();
    DosSetExtendedBreak(false);
    DosSetBreakHandler(nullptr);
    DosSetPollSource(nullptr);
    ClearExitHandlers();
}

}  // namespace

// The PC's own 80 x 25 whatever the window; DosFollowWindowSize makes it take the window's.
void Boot() {
    // With SIGPIPE ignored, a write to a closed pipe or socket fails with an error instead of
    // ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    const bool terminal = TerminalInterpretsSequences();
    ResetMachine(kDefaultRows, kDefaultCols);
    SetAnsiDriverInstalled(terminal);
    // When raw mode can't be entered, the mode is kRedirected but the console driver stays
    // installed.
    if (terminal && tty::EnterRawMode()) {
        SetHostingMode(HostingMode::kTerminal);
        int rows = 0;
        int cols = 0;
        if (tty::TerminalSize(rows, cols)) WindowResized(rows, cols);
    } else {
        SetHostingMode(HostingMode::kRedirected);
    }
}

void BootHeadless(int rows, int cols) {
    SetHostingMode(HostingMode::kHeadless);
    ResetMachine(rows, cols);
    SetAnsiDriverInstalled(true);
}

void LendConsole() {
    if (!OnTerminal()) return;
    DrawScreen(ScrollbackRelease::kAll);
    tty::LendTerminal();
}

void ReclaimConsole() {
    if (!OnTerminal()) return;
    tty::TakeTerminal();
    // The child may have written anywhere, so the next draw can't build on the last frame.
    InvalidateScreen();
}

}  // namespace pc
