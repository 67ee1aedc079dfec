// The output interpreter: the host's data stream, one byte at a time, onto the screen.
#pragma once

#include <cstdint>

// One data byte from the host (or an echoed typed byte).
void TermPutByte(uint8_t b);
