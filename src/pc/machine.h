// Starting the hosted PC: on the real terminal, or headless for tests.
#pragma once

namespace pc {

// Starts the PC on the real terminal when there is one: an 80 x 25 screen, raw mode, the signal
// handlers that end through DosExit. Resident programs (a network kernel) are loaded by the
// executable's own start-up after it.
void Boot();

// A headless PC of the given size for tests: no terminal, keys only from PushKey.
void BootHeadless(int rows = 25, int cols = 80);

// Hands the terminal to a child program in its normal mode and takes it back afterwards.
void LendConsole();
void ReclaimConsole();

}  // namespace pc
