// Inside the socket library: what its calls share.
#pragma once

namespace pctcp {

// Makes sure the kernel is present before a library call goes to it. Without a kernel it
// writes "PC/TCP resident module is not loaded; aborting program..." and ends with 255.
void RequireKernel();

// The index of the first interrupt vector (20h..DFh) whose handler carries the kernel's
// signature, 0 when none does.
unsigned char FindKernelVector();

// DOS's extended Ctrl+Break checking (BREAK ON): on while the library has not switched it off.
extern bool dosBreakCheck;

// The clean-up call: closes whatever socket is still open. Safe inside a signal handler.
void CleanUp();

}  // namespace pctcp
