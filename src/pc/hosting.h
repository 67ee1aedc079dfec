// The hosted PC on the real terminal: drawing the screen and taking in typed keys.
#pragma once

#include "host/wait.h"

namespace pc {

bool OnTerminal();
bool KeyBufferHasRoom();

// Without blocking: takes in what the terminal has typed, and draws the screen when it changed
// and the last frame is at least a frame interval old.
void PumpTerminal();
// Draws the screen, then blocks until the terminal has input (taken in), a watched descriptor
// is readable (unless only a key will do), or timeoutMs pass (< 0: no limit). Ends the
// program on a termination signal (SIGHUP, SIGTERM, SIGQUIT, ...).
void WaitForTerminal(int timeoutMs, host::WaitFor what = host::WaitFor::kAnyInput);
// Draws what has changed now.
void DrawScreen();

}  // namespace pc
