// A host text that begins with a digit, read as an address without a name look-up.
#pragma once

#include <cstdint>

// The first 15 characters of the trimmed text as a.b.c.d: the first three parts end at a dot,
// the fourth at a blank; runs of separators count as one, a missing part is 0, and each part is
// its leading number (blanks and one sign first). The result is
// (a mod 256) * 2^24 + (b mod 65536) * 2^16 + c * 2^8 + d, modulo 2^32; the first number is the
// most significant byte.
uint32_t ParseDottedQuad(const char* text);
