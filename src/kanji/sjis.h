// Shift-JIS (code page 932) byte classes, and where a byte stands in a run of Shift-JIS text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanji {

constexpr bool IsSjisLead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsSjisTrail(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
constexpr bool IsHalfWidthKana(uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}

// Successive bytes of Shift-JIS text. Every lead byte value is also a trail byte value, so a
// byte begins a double-byte character only when it comes after a single byte or a trail.
struct SjisPosition {
    uint16_t TrailNext;  // the last byte began a double-byte character
};

// True when b, the next byte of the text, begins a double-byte character.
constexpr bool BeginsDoubleByte(SjisPosition& position, uint8_t b) {
    const bool begins = !position.TrailNext && IsSjisLead(b);
    position.TrailNext = begins;
    return begins;
}

// The position after length bytes of text written from position on, as BeginsDoubleByte
// would leave it byte by byte. Any byte that is no lead value leaves no pair begun, so only
// the lead values at the end count: each of them turns the position over.
constexpr SjisPosition PositionAfter(SjisPosition position, const uint8_t* text, size_t length) {
    size_t leads = 0;
    while (leads < length && IsSjisLead(text[length - 1 - leads])) ++leads;
    const bool before = leads == length ? position.TrailNext != 0 : false;
    return SjisPosition{static_cast<uint16_t>((leads % 2 == 1) != before)};
}

}  // namespace kanji
