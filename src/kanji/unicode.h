// Unicode against code page 932, and UTF-8, over the generated tables of cp932_table.h.
#pragma once

#include <cstddef>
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
// The marks that turn the direction of the text after them, which can make text show as
// other text: "x<U+202E>txt.sh" reads as "xhs.txt".
constexpr bool IsDirectionMark(uint32_t scalar) {
    return scalar == 0x061C || scalar == 0x200E || scalar == 0x200F ||
           (scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069);
}
// The Shift-JIS bytes that stand for a character the screen holds whole, where only bytes can
// go (the session log, a console written to a file): its code page 932 double-byte code, or
// '?' where code page 932 lacks it (one, whatever its columns). Stores them in bytes and gives
// their count, 1 or 2.
int HeldCharacterSjis(uint32_t scalar, uint8_t (&bytes)[2]);
// A UTF-8 lead byte's continuation bytes and the range of the first one (Unicode's table of
// well-formed byte sequences): the ranges leave out overlong forms, surrogates and scalars
// above U+10FFFF.
struct Utf8LeadRule {
    uint8_t first, last;  // the lead bytes it covers
    uint8_t continuations;
    uint8_t low, high;  // the first continuation byte's range
    uint8_t bits;       // the mask of the lead byte's own bits
};
// The rule of a lead byte; null for a byte that begins no character of two bytes or more.
const Utf8LeadRule* Utf8LeadRuleOf(uint8_t lead);
// The scalar of the well-formed UTF-8 character at text, of length bytes; length becomes its
// bytes. False when it is ill-formed or cut short by the end of the text.
bool ReadUtf8(const uint8_t* text, size_t& length, uint32_t& scalar);
// Stores the UTF-8 form of a scalar at pos, adds its length to count; the position after it.
uint8_t* StoreUtf8(uint8_t* pos, int& count, uint32_t scalar);

}  // namespace kanji
