// The stack's own messages: written straight to the screen through the BIOS teletype, so those
// that come during a connection appear among the host's output. The texts carry their own
// line ends (most end with LF CR).
#pragma once

namespace wattcp {

void StackPrint(const char* text);

// "Program halted\r\n" after a fatal packet-driver message, then the program ends with 1.
[[noreturn]] void HaltProgram();

}  // namespace wattcp
