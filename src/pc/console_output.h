// The console path's way out when standard output is not a terminal.
#pragma once

#include <cstdint>

namespace pc {

// When standard output is not a terminal, console output goes there unchanged, as DOS writes
// to a redirected standard output.
void MirrorConsoleByte(uint8_t byte);

}  // namespace pc
