// The controlling terminal: raw mode, its size, and putting it back on every way out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tty {

// True when standard input and output are a terminal.
bool TerminalAttached();
// Rows and columns of the terminal; false when they cannot be read.
bool TerminalSize(int& rows, int& cols);
// Raw mode: no echo, no line editing, no signals from keys, no output processing, bracketed
// paste on. Installs the signal handlers (InstallSignalHandlers) and restores the terminal at
// exit() as well.
bool EnterRawMode();
// Back to the mode found by EnterRawMode (bracketed paste off), colours reset, the cursor
// visible at the start of a fresh line below the last frame, or at the start of promptRow
// (1-based) when that is given; the screen itself stays as drawn. Does nothing when the
// terminal is not in raw mode.
void RestoreTerminal(int promptRow = 0);
// Hands the terminal to a child program in its normal mode (bracketed paste off), with the
// cursor shown; keyboard interrupts (SIGINT, SIGQUIT) then reach only the child. TakeTerminal
// gets it back (bracketed paste on again); the caller redraws the whole screen.
void LendTerminal();
void TakeTerminal();

// The window's title, as the host asked for it: UTF-8 with no control characters (the caller
// makes it so). In raw mode the terminal's own title is first pushed on its title stack (xterm's
// CSI 22 ; 0 t); every way back to the normal mode (the exit, a stop, lending the terminal)
// empties the title and pops the terminal's own back (CSI 23 ; 0 t, for terminals without the
// stack the empty title stays), and the way back to raw mode shows the host's title again.
void SetWindowTitle(std::string_view utf8);
// The title last set ("" for none): what the window shows in raw mode.
const std::string& WindowTitle();
// Mouse reports from the terminal: 0 (none), or the xterm mode that says which (9 and 1000
// presses and releases, 1002 also motion with a button held, 1003 all motion), always in the
// SGR form (1006), so that any window size can be reported. The mode holds while the terminal
// is raw: every way back to its normal mode (RestoreTerminal, LendTerminal, a stop, a fatal
// signal) turns the reports off, and TakeTerminal and a continue turn them on again.
void SetMouseReports(int mode);

// Output to the terminal never blocks: TerminalWrite writes what the terminal takes at once and
// queues the rest, in order, which goes out as the terminal drains (WaitForInput watches for
// room while output is queued, and FlushTerminalOutput hands on more). Writes from the
// terminal's other modes (raw, normal, lent) go through the same queue, and the changes of mode
// let it drain first.
void TerminalWrite(std::string_view bytes);
bool TerminalOutputQueued();
// Writes what the terminal takes now of the queued output.
void FlushTerminalOutput();
// Blocks until the queued output has gone out; true then. A termination signal still ends the
// program: it wakes the wait, and after one, output the terminal takes none of for
// tunables::kTerminalDrainAfterSignalMs is dropped (false).
bool DrainTerminalOutput();
// The descriptor that takes the queued output, for a wait to watch for room; -1 with none
// queued.
int QueuedOutputFd();
// For signal handlers (async-signal-safe): writes to fd, blocking, until done, the descriptor
// fails, or a termination signal interrupts it; WriteQueuedOutputFromSignal writes so what is
// queued, unless the handler interrupted a change to the queue.
void WriteBlocking(int fd, const char* data, size_t length);
void WriteQueuedOutputFromSignal();

// SIGHUP, SIGTERM, SIGQUIT and every other signal whose default action ends the program (the
// real-time ones too) set a flag (and wake WaitForInput) instead of killing it, so that it
// leaves through its normal exit path; SIGPIPE is ignored; on SIGSEGV, SIGBUS, SIGFPE, SIGILL
// and SIGABRT the terminal is restored before the program dies of the signal. SIGTSTP puts the
// terminal in its normal mode before the program stops (unless it is lent), and SIGCONT notes
// the continue for ResumeAfterStop (and wakes WaitForInput). Called by EnterRawMode; a program
// without a terminal may call it itself. Safe to call again.
void InstallSignalHandlers();
// True once after the window changed its size (SIGWINCH, which also wakes WaitForInput); the
// handler only notes it, the caller redraws.
bool TakeWindowResized();
// True once after the program was continued from a stop of any kind: raw mode and bracketed
// paste are entered again, unless the terminal is lent or was never raw; the caller redraws
// the whole screen (and measures the window again: it may have changed meanwhile).
bool ResumeAfterStop();
// Nonzero: the termination signal that arrived.
int PendingTerminationSignal();
// The read end of a pipe that a termination signal makes readable (-1 before
// InstallSignalHandlers): WaitForInput watches it so that no signal is missed before poll().
int TerminationWakeupFd();
// Empties that pipe once a wait has seen it readable (the flags behind it stay set).
void TakeWakeups();
// In a child between fork() and exec(): puts back the default action of the signals this
// program ignores or holds off while it lends the terminal (ignored ones survive exec()).
// Async-signal-safe.
void ResetSignalsForChild();

}  // namespace tty
