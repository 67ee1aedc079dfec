// The controlling terminal: raw mode, its size, and putting it back on every way out.
#pragma once

#include <string_view>

namespace host {

// True when standard input and output are a terminal.
bool TerminalAttached();
// Rows and columns of the terminal; false when they cannot be read.
bool TerminalSize(int& rows, int& cols);
// Raw mode: no echo, no line editing, no signals from keys, no output processing. Installs the
// handlers that put the terminal back on a fatal signal.
bool EnterRawMode();
// Back to the mode found by EnterRawMode; leaves the cursor visible below the last frame.
void RestoreTerminal();
// Hands the terminal to a child program in its normal mode; TakeTerminal gets it back.
void LendTerminal();
void TakeTerminal();
// Writes all bytes to the terminal.
void TerminalWrite(std::string_view bytes);

// SIGHUP and SIGTERM set this instead of killing the program, so that it leaves through its
// normal exit path. Nonzero: the signal number.
int PendingTerminationSignal();

}  // namespace host
