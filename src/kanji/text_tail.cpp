#include "kanji/text_tail.h"

#include "kanji/codec.h"
#include "kanji/sjis.h"
#include "kanji/unicode.h"

namespace kanji {
namespace {

bool InRange(uint8_t b, uint8_t low, uint8_t high) {
    return b >= low && b <= high;
}

size_t SjisLength(const uint8_t* p, size_t left) {
    if (IsHalfWidthKana(p[0])) return 1;
    // A lead from E0h on (the second-level Kanji, the user-defined and IBM areas) counts as
    // none: before a prompt it is far likelier a random byte that would take the prompt's
    // first letter for its trail than a rare Kanji of the host's.
    if (!InRange(p[0], 0x81, 0x9F) || left < 2 || !IsSjisTrail(p[1])) return 0;
    return SjisToUnicode(static_cast<uint16_t>(p[0] << 8 | p[1])) != 0 ? 2 : 0;
}

size_t EucLength(const uint8_t* p, size_t left) {
    if (p[0] == 0x8E) return left >= 2 && IsHalfWidthKana(p[1]) ? 2 : 0;
    const size_t lead = p[0] == 0x8F ? 1 : 0;
    if (left < lead + 2) return 0;
    const bool pair = InRange(p[lead], 0xA1, 0xFE) && InRange(p[lead + 1], 0xA1, 0xFE);
    return pair ? lead + 2 : 0;
}

size_t Utf8Length(const uint8_t* p, size_t left) {
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (InRange(p[0], 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(p[0], 0xE0, 0xEF)) {
        length = 3;
        if (p[0] == 0xE0) low = 0xA0;
        if (p[0] == 0xED) high = 0x9F;  // no surrogates
    } else if (InRange(p[0], 0xF0, 0xF4)) {
        length = 4;
        if (p[0] == 0xF0) low = 0x90;
        if (p[0] == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || !InRange(p[1], low, high)) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!InRange(p[i], 0x80, 0xBF)) return 0;
    return length;
}

// The bytes of the character at p in the code; 0 when none begins there.
size_t CharacterLength(uint16_t code, const uint8_t* p, size_t left) {
    if (InRange(p[0], 0x20, 0x7E)) return 1;
    switch (code) {
        case kSjis:
            return SjisLength(p, left);
        case kEuc:
            return EucLength(p, left);
        case kUtf8:
            return Utf8Length(p, left);
        default:
            return 0;  // JIS text outside its shifts is ASCII
    }
}

}  // namespace

size_t TrailingTextStart(uint16_t code, const uint8_t* bytes, size_t length) {
    size_t start = 0;
    for (size_t at = 0; at < length;) {
        const size_t character = CharacterLength(code, bytes + at, length - at);
        if (character == 0) {
            start = ++at;
        } else {
            at += character;
        }
    }
    return start;
}

}  // namespace kanji
