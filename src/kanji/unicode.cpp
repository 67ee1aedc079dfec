/*
 * Converts single characters between Unicode scalars, code page 932 codes and UTF-8 bytes, and
 * gives the columns a scalar takes. The conversions are table lookups and bit shifts that keep no
 * state between calls. One table of lead-byte rules drives the UTF-8 reader and is also open to
 * callers that take a sequence byte by byte.
 */
#include "kanji/unicode.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "kanji/codecs.h"
#include "kanji/cp932_table.h"
#include "kanji/sjis.h"

namespace kanji {
namespace {

// Half-width katakana A1h-DFh are U+FF61-U+FF9F in order.
constexpr uint32_t kHalfWidthKanaBase = 0xFF61;

// Closes the gap between the two lead ranges, so that 9Fh gives row 30 and E0h row 31. The byte
// must have passed IsSjisLead, since one from the gap would give a negative row.
int LeadIndex(uint8_t lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
}

constexpr Utf8LeadRule kUtf8LeadRules[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF, 0x1F}, {0xE0, 0xE0, 2, 0xA0, 0xBF, 0x0F},
    {0xE1, 0xEC, 2, 0x80, 0xBF, 0x0F}, {0xED, 0xED, 2, 0x80, 0x9F, 0x0F},
    {0xEE, 0xEF, 2, 0x80, 0xBF, 0x0F}, {0xF0, 0xF0, 3, 0x90, 0xBF, 0x07},
    {0xF1, 0xF3, 3, 0x80, 0xBF, 0x07}, {0xF4, 0xF4, 3, 0x80, 0x8F, 0x07},
};

// For each byte, 1 + the index of its rule, or 0: found at every lead byte received.
constexpr std::array<uint8_t, 256> MakeRuleIndex() {
    std::array<uint8_t, 256> index{};
    for (size_t i = 0; i < std::size(kUtf8LeadRules); ++i) {
        for (int b = kUtf8LeadRules[i].first; b <= kUtf8LeadRules[i].last; ++b)
            index[b] = static_cast<uint8_t>(i + 1);
    }
    return index;
}
constexpr std::array<uint8_t, 256> kRuleIndex = MakeRuleIndex();

}  // namespace

const Utf8LeadRule* Utf8LeadRuleOf(uint8_t lead) {
    const uint8_t index = kRuleIndex[lead];
    return index ? &kUtf8LeadRules[index - 1] : nullptr;
}

bool ReadUtf8(const uint8_t* text, size_t& length, uint32_t& scalar) {
    if (length == 0) return false;
    if (text[0] < 0x80) {
        length = 1;
        scalar = text[0];
        return true;
    }
    const Utf8LeadRule* rule = Utf8LeadRuleOf(text[0]);
    const size_t n = rule ? 1u + rule->continuations : 0;
    // The order matters: the rule is tested before it is used, and the length before text[1] is
    // read. On failure length and scalar keep their values.
    if (!rule || length < n || text[1] < rule->low || text[1] > rule->high) return false;
    uint32_t bits = text[0] & rule->bits;
    for (size_t k = 1; k < n; ++k) {
        // The first continuation byte has already met its rule's narrower range.
        if (k > 1 && (text[k] & 0xC0) != 0x80) return false;
        // E3h 81h 82h builds up as 3h, C1h, 3042h.
        bits = bits << 6 | (text[k] & 0x3F);
    }
    length = n;
    scalar = bits;
    return true;
}

uint16_t UnicodeToSjis(uint32_t scalar) {
    if (scalar < 0x80) return static_cast<uint16_t>(scalar);
    if (scalar >= kBmpEnd) return 0;
    // Page numbers are one above their index, which leaves 0 for a page without any code.
    const uint8_t page = kCp932PageOf[scalar >> 8];
    return page ? kCp932Pages[page - 1][scalar & 0xFF] : 0;
}

uint32_t SjisToUnicode(uint16_t sjis) {
    if (sjis < 0x80) return sjis;
    // Without the test against 100h the cast would drop the lead byte, and 82B1h would pass as the
    // kana B1h.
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
    // Finds the first range that begins after the scalar, so only the one before it can hold the
    // scalar. This needs the ranges sorted and apart.
    const WidthRange* range = std::upper_bound(
        kWidthRanges, end, scalar, [](uint32_t c, const WidthRange& r) { return c < r.first; });
    if (range == kWidthRanges) return 1;
    --range;
    return scalar <= range->last ? range->columns : 1;
}

int HeldCharacterSjis(uint32_t scalar, uint8_t (&bytes)[2]) {
    const uint16_t sjis = UnicodeToSjis(scalar);
    // A scalar that code page 932 lacks gives 0 and so lands here too, as does U+0000; both become
    // the placeholder.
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
    // Each step takes the next lower six bits: U+20AC, with lead E2h, gets 82h and then ACh.
    for (int i = 1; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(0x80 | (scalar >> 6 * (length - 1 - i) & 0x3F));
    return Store(pos, count, bytes, length);
}

}  // namespace kanji
