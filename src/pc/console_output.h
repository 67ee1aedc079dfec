// The console path's way out when standard output is not a terminal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// When standard output is not a terminal, console output goes there unchanged, as DOS writes
// to a redirected standard output.
void MirrorConsoleText(const uint8_t* text, size_t length);
// Whether console output goes there (set with the hosting's mode): what is copied need only
// be made then.
extern bool consoleMirrored;

}  // namespace pc
