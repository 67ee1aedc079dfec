// Unicode against code page 932, and UTF-8, over the generated tables of cp932_table.h.
#pragma once

#include <cstdint>

namespace kanji {

// The longest UTF-8 form of one scalar.
constexpr int kUtf8Max = 4;
// U+FFFD, what a Shift-JIS pair that is no character becomes.
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// The code page 932 code of a scalar: one byte below 100h, a double-byte code (lead byte
// high) above; 0 when code page 932 lacks it.
uint16_t UnicodeToSjis(uint32_t scalar);
// The scalar of a code page 932 code (as UnicodeToSjis gives it); 0 when it is no character.
uint32_t SjisToUnicode(uint16_t sjis);
// The columns a UTF-8 host counts for a scalar, as the C library's wcwidth under C.UTF-8
// gives them: 2 for wide and full-width characters, 0 for combining and format characters,
// else 1 (East Asian Ambiguous characters included, as glibc counts them).
int HostColumns(uint32_t scalar);
// The Shift-JIS bytes that stand for a character the screen holds whole in one cell, where
// only bytes can go (the session log, a console written to a file): its code page 932
// double-byte code, or '?' where code page 932 lacks it. Stores them in bytes and gives their
// count, 1 or 2.
int HeldCharacterSjis(uint32_t scalar, uint8_t (&bytes)[2]);
// Stores the UTF-8 form of a scalar at pos, adds its length to count; the position after it.
uint8_t* StoreUtf8(uint8_t* pos, int& count, uint32_t scalar);

}  // namespace kanji
