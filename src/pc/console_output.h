// Pieces of the console path shared inside the hosted PC.
#pragma once

#include <cstdint>

namespace pc {

// The driver's handling of a text byte (controls and glyphs) and its line feed.
void ShowText(uint8_t byte);
void LineFeed();

// When standard output is not a terminal, console output goes there unchanged, as DOS writes
// to a redirected standard output.
void MirrorConsoleByte(uint8_t byte);

}  // namespace pc
