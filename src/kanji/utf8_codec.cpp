// UTF-8: each scalar to its code page 932 code, or held whole, in the columns the host counts
// for it; typed Shift-JIS back to UTF-8. Malformed input follows Unicode's
// practice for U+FFFD: every maximal subpart of an ill-formed sequence shows as one narrow
// placeholder, and the byte that broke a sequence off starts afresh.
#include <cstddef>

#include "kanji/codecs.h"
#include "kanji/cp932_table.h"
#include "kanji/sjis.h"
#include "kanji/unicode.h"

namespace kanji {
namespace {

// C1 controls, U+0080-U+009F, are not shown.
constexpr uint32_t kFirstShown = 0xA0;

// What the screen shows for a character: nothing, a code page 932 code (one byte below 100h,
// else a double-byte code), or the character held whole in its columns.
struct Shown {
    enum Kind : uint8_t { kNothing, kCode, kCell } kind;
    uint8_t columns;  // a held character's
    uint32_t value;   // the code, or the scalar held
};

// A character takes the columns the host counts for it. The screen writes one of one column
// in a single byte where code page 932 has one, one of two columns as its double-byte code;
// every other it keeps whole, a mark of no column joined to the character before it; the
// marks that turn the text's direction show nothing, so that the host cannot turn the
// screen's text around. Inline in the text run's loop, which finds it for every character.
[[gnu::always_inline]] inline Shown ShownAs(uint32_t scalar, bool ambiguousWide) {
    if (scalar < kFirstShown) return {Shown::kNothing, 0, 0};
    const uint16_t sjis = UnicodeToSjis(scalar);
    if (sjis && sjis < 0x100) return {Shown::kCode, 0, sjis};
    const int columns = scalar < kBmpEnd ? BmpColumns(scalar) : HostColumns(scalar);
    if (sjis && (columns == 2 || (columns == 1 && ambiguousWide))) return {Shown::kCode, 0, sjis};
    if (columns == 0 && IsDirectionMark(scalar)) return {Shown::kNothing, 0, 0};
    return {Shown::kCell, static_cast<uint8_t>(columns), scalar};
}

void WriteScalar(uint32_t scalar, const ScreenWriter& write) {
    const Shown shown = ShownAs(scalar, write.ambiguousWide);
    if (shown.kind == Shown::kCell) {
        write.cell(shown.value, shown.columns);
    } else if (shown.kind == Shown::kCode) {
        if (shown.value < 0x100) {
            write(static_cast<uint8_t>(shown.value));
        } else {
            WriteSjis(static_cast<uint16_t>(shown.value), write);
        }
    }
}

// A byte that cannot begin a character (a stray continuation byte, C0h, C1h, F5h-FFh) is a
// bad subpart of its own.
bool Begin(ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    state.JisShiftIn = 0;  // ESC $ B means nothing here
    if (b < 0x80) return false;
    const Utf8LeadRule* rule = Utf8LeadRuleOf(b);
    if (!rule) {
        write(kNarrowPlaceholder);
        return true;
    }
    state.PendingLead = b;
    state.Utf8Needed = rule->continuations;
    state.Utf8Low = rule->low;
    state.Utf8High = rule->high;
    state.Utf8Scalar = b & rule->bits;
    return true;
}

// A byte outside the expected range ends the bad subpart before it (also a lead held by
// another code before a switch to UTF-8) and is read afresh.
bool Complete(ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    if (!state.Utf8Needed || b < state.Utf8Low || b > state.Utf8High) {
        ClearPending(state);
        write(kNarrowPlaceholder);
        return Begin(state, b, write);
    }
    state.Utf8Scalar = state.Utf8Scalar << 6 | (b & 0x3F);
    state.Utf8Low = 0x80;
    state.Utf8High = 0xBF;
    if (--state.Utf8Needed) return true;
    const uint32_t scalar = state.Utf8Scalar;
    ClearPending(state);
    WriteScalar(scalar, write);
    return true;
}

constexpr bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The lead bytes of three-byte characters whose first continuation byte may be any.
constexpr bool IsPlainThreeByteLead(uint8_t b) {
    return b >= 0xE1 && b <= 0xEF && b != 0xED;
}

// Nearly all Japanese text: three-byte characters that code page 932 writes as double-byte
// codes of two columns, one after the other from text[i] on, stored at o while there is room
// before outEnd, as ShownAs would have them. The index after them; any other character ends
// them.
size_t WideCharacters(const uint8_t* text, size_t i, size_t length, uint8_t*& o,
                      const uint8_t* outEnd) {
    while (length - i >= 3 && outEnd - o >= 2 && IsPlainThreeByteLead(text[i]) &&
           IsContinuation(text[i + 1]) && IsContinuation(text[i + 2])) {
        const uint32_t scalar =
            (text[i] & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu);
        const uint16_t sjis = UnicodeToSjis(scalar);
        if (sjis < 0x100 || BmpColumns(scalar) != 2) break;
        o = StoreSjis(o, sjis);
        i += 3;
    }
    return i;
}

// Characters as Complete writes them; a byte that begins none shows as Begin shows it.
TextRun ReceiveText(ReceiveState& state, const uint8_t* text, size_t length, uint8_t* out,
                    size_t room, bool ambiguousWide) {
    size_t i = 0;
    uint8_t* o = out;
    uint32_t held = 0;
    int heldColumns = 0;
    while (i < length && !held && static_cast<size_t>(out + room - o) >= kTextRunCharacterRoom) {
        const uint8_t b = text[i];
        if (b < 0x80) {
            if (b < kFirstTextByte) break;
            *o++ = b;
            ++i;
            continue;
        }
        if (IsPlainThreeByteLead(b)) {
            const size_t after = WideCharacters(text, i, length, o, out + room);
            if (after != i) {
                i = after;
                continue;
            }
        }
        if (!Utf8LeadRuleOf(b)) {
            *o++ = kNarrowPlaceholder;
            ++i;
            continue;
        }
        size_t n = length - i;
        uint32_t scalar = 0;
        if (!ReadUtf8(text + i, n, scalar)) break;
        i += n;
        const Shown shown = ShownAs(scalar, ambiguousWide);
        if (shown.kind == Shown::kCell) {
            held = shown.value;
            heldColumns = shown.columns;
        } else if (shown.kind == Shown::kCode) {
            if (shown.value < 0x100) {
                *o++ = static_cast<uint8_t>(shown.value);
            } else {
                o = StoreSjis(o, static_cast<uint16_t>(shown.value));
            }
        }
    }
    if (i) state.JisShiftIn = 0;
    return TextRun{i, static_cast<size_t>(o - out), held, heldColumns};
}

// A code that is no character in code page 932 goes out as U+FFFD.
uint8_t* SendCode(uint16_t sjis, uint8_t* pos, int& count) {
    const uint32_t scalar = SjisToUnicode(sjis);
    return StoreUtf8(pos, count, scalar ? scalar : kReplacementCharacter);
}

uint8_t* SendPair(SendState&, uint8_t lead, uint8_t trail, uint8_t* pos, int& count) {
    return SendCode(static_cast<uint16_t>(lead << 8 | trail), pos, count);
}

// ASCII and the controls, NUL included, go out as they are.
uint8_t* SendByte(uint8_t* pos, int& count, uint8_t c) {
    return c < 0x80 ? StoreByte(pos, count, c) : SendCode(c, pos, count);
}

}  // namespace

const Codec kUtf8Codec = {Begin, Complete, ReceiveText, SendPair, SendByte, StoreUtf8};

}  // namespace kanji
