#include "kanji/unicode.h"

#include <algorithm>
#include <iterator>

#include "kanji/codecs.h"
#include "kanji/cp932_table.h"
#include "kanji/sjis.h"

namespace kanji {
namespace {

// Half-width katakana A1h-DFh are U+FF61-U+FF9F in order.
constexpr uint32_t kHalfWidthKanaBase = 0xFF61;

int LeadIndex(uint8_t lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
}

}  // namespace

uint16_t UnicodeToSjis(uint32_t scalar) {
    if (scalar < 0x80) return static_cast<uint16_t>(scalar);
    if (scalar >= kBmpEnd) return 0;
    const uint8_t page = kCp932PageOf[scalar >> 8];
    return page ? kCp932Pages[page - 1][scalar & 0xFF] : 0;
}

uint32_t SjisToUnicode(uint16_t sjis) {
    if (sjis < 0x80) return sjis;
    if (sjis < 0x100 && IsHalfWidthKana(static_cast<uint8_t>(sjis)))
        return kHalfWidthKanaBase + (sjis - 0xA1u);
    const auto lead = static_cast<uint8_t>(sjis >> 8);
    const auto trail = static_cast<uint8_t>(sjis);
    if (!IsSjisLead(lead) || !IsSjisTrail(trail)) return 0;
    return kCp932ToUnicode[LeadIndex(lead)][trail];
}

int HostColumns(uint32_t scalar) {
    if (scalar < kBmpEnd) return BmpColumns(scalar);
    const WidthRange* end = kWidthRanges + kWidthRangeCount;
    const WidthRange* range = std::upper_bound(
        kWidthRanges, end, scalar, [](uint32_t c, const WidthRange& r) { return c < r.first; });
    if (range == kWidthRanges) return 1;
    --range;
    return scalar <= range->last ? range->columns : 1;
}

int HeldCharacterSjis(uint32_t scalar, uint8_t (&bytes)[2]) {
    const uint16_t sjis = UnicodeToSjis(scalar);
    if (sjis < 0x100) {
        bytes[0] = sjis ? static_cast<uint8_t>(sjis) : kNarrowPlaceholder;
        return 1;
    }
    bytes[0] = static_cast<uint8_t>(sjis >> 8);
    bytes[1] = static_cast<uint8_t>(sjis);
    return 2;
}

uint8_t* StoreUtf8(uint8_t* pos, int& count, uint32_t scalar) {
    uint8_t bytes[kUtf8Max];
    int length;
    if (scalar < 0x80) {
        bytes[0] = static_cast<uint8_t>(scalar);
        length = 1;
    } else if (scalar < 0x800) {
        bytes[0] = static_cast<uint8_t>(0xC0 | scalar >> 6);
        length = 2;
    } else if (scalar < kBmpEnd) {
        bytes[0] = static_cast<uint8_t>(0xE0 | scalar >> 12);
        length = 3;
    } else {
        bytes[0] = static_cast<uint8_t>(0xF0 | scalar >> 18);
        length = 4;
    }
    for (int i = 1; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(0x80 | (scalar >> 6 * (length - 1 - i) & 0x3F));
    return Store(pos, count, bytes, length);
}

}  // namespace kanji
