// Code page 932 against Unicode, generated at build time by tools/cp932-table from the C
// library's iconv CP932, and the columns of every character by its wcwidth under C.UTF-8. The
// program's one code page 932: the renderer and the key decoder convert through it too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanji {

// Unicode (BMP) to code page 932: kCp932Pages[kCp932PageOf[c >> 8] - 1][c & 0xFF] is the
// code (one byte below 100h, else lead byte high), 0 for none; a page number of 0 means none
// in the whole page.
extern const uint8_t kCp932PageOf[256];
extern const uint16_t kCp932Pages[][256];

// Code page 932 double-byte characters to Unicode, by the lead's index (81h-9Fh, then
// E0h-FCh) and the trail byte; 0 where the pair is no character.
constexpr int kCp932LeadCount = 60;
extern const uint16_t kCp932ToUnicode[kCp932LeadCount][256];

// Scalars from U+00A0 whose columns are not 1, in ascending runs: 2 for wide and full-width
// characters, 0 for combining and format characters.
struct WidthRange {
    uint32_t first;
    uint32_t last;
    uint8_t columns;
};
extern const WidthRange kWidthRanges[];
extern const size_t kWidthRangeCount;

// The same columns for every BMP scalar, two bits each, four to a byte from the low bits up:
// a text run finds a character's columns without a search.
constexpr uint32_t kBmpEnd = 0x10000;
extern const uint8_t kBmpColumns[kBmpEnd / 4];
inline int BmpColumns(uint32_t scalar) {
    return kBmpColumns[scalar / 4] >> 2 * (scalar % 4) & 3;
}

}  // namespace kanji
