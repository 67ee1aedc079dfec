// EUC-JP: JIS X 0208 pairs with 80h added to each byte, half-width katakana behind SS2, and
// JIS X 0212 characters behind SS3.
#include "kanji/codecs.h"
#include "kanji/jis.h"
#include "kanji/sjis.h"

namespace kanji {
namespace {

constexpr uint8_t kSingleShift2 = 0x8E;   // a half-width katakana byte follows
constexpr uint8_t kSingleShift3 = 0x8F;   // two bytes of JIS X 0212 follow
constexpr uint8_t kEucByteOffset = 0x80;  // added to each JIS byte (modulo 100h)
constexpr uint16_t kEucOffset = kEucByteOffset << 8 | kEucByteOffset;
// The geta mark, the customary stand-in for a kanji that cannot be shown.
constexpr uint16_t kGeta = 0x81AC;

// A byte of a two-byte character (and of a JIS X 0212 character after SS3).
constexpr bool IsEucByte(uint8_t b) {
    return b >= 0xA1 && b <= 0xFE;
}

bool Begin(ReceiveState& state, uint8_t b, const ScreenWriter&) {
    state.JisShiftIn = 0;  // ESC $ B means nothing here
    if (!IsEucByte(b) && b != kSingleShift2 && b != kSingleShift3) return false;
    state.PendingLead = b;
    return true;
}

// A character cut short by a byte that cannot go on with it shows as one placeholder; the
// byte is read afresh (a control still acts).
bool CutShort(ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    ClearPending(state);
    write(kNarrowPlaceholder);
    return Begin(state, b, write);
}

bool CompleteKatakana(ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    if (!IsHalfWidthKana(b)) return CutShort(state, b, write);
    ClearPending(state);
    write(b);
    return true;
}

// Shift-JIS has no JIS X 0212, so such a character shows as one geta mark.
bool CompleteSupplementary(ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    if (!IsEucByte(b)) return CutShort(state, b, write);
    if (!state.PendingSecond) {
        state.PendingSecond = b;
        return true;
    }
    ClearPending(state);
    WriteSjis(kGeta, write);
    return true;
}

// The lead may be one another code held before a switch to EUC.
bool CompleteKanji(ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    const uint8_t lead = state.PendingLead;
    if (!IsEucByte(lead) || !IsEucByte(b)) return CutShort(state, b, write);
    ClearPending(state);
    WriteSjis(JisToSjis(static_cast<uint16_t>((lead << 8 | b) - kEucOffset)), write);
    return true;
}

bool Complete(ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    switch (state.PendingLead) {
        case kSingleShift2:
            return CompleteKatakana(state, b, write);
        case kSingleShift3:
            return CompleteSupplementary(state, b, write);
        default:
            return CompleteKanji(state, b, write);
    }
}

// The bytes of one well-formed character at text, or 0 (cut short, or not all in the text).
size_t CharacterLength(const uint8_t* text, size_t length) {
    const uint8_t b = text[0];
    if (IsEucByte(b)) return length >= 2 && IsEucByte(text[1]) ? 2 : 0;
    if (b == kSingleShift2) return length >= 2 && IsHalfWidthKana(text[1]) ? 2 : 0;
    return length >= 3 && IsEucByte(text[1]) && IsEucByte(text[2]) ? 3 : 0;
}

// Characters as Complete writes them, and every other text byte as Begin hands it back.
TextRun ReceiveText(ReceiveState& state, const uint8_t* text, size_t length, uint8_t* out,
                    size_t room, bool) {
    size_t i = 0;
    uint8_t* o = out;
    while (i < length && static_cast<size_t>(out + room - o) >= kTextRunCharacterRoom) {
        const uint8_t b = text[i];
        if (b < 0x80 || (!IsEucByte(b) && b != kSingleShift2 && b != kSingleShift3)) {
            if (b < kFirstTextByte) break;
            *o++ = b;
            ++i;
            continue;
        }
        const size_t n = CharacterLength(text + i, length - i);
        if (n == 0) break;
        if (b == kSingleShift2) {
            *o++ = text[i + 1];
        } else if (b == kSingleShift3) {
            o = StoreSjis(o, kGeta);
        } else {
            o = StoreSjis(o, JisToSjis(static_cast<uint16_t>((b << 8 | text[i + 1]) - kEucOffset)));
        }
        i += n;
    }
    if (i) state.JisShiftIn = 0;
    return TextRun{i, static_cast<size_t>(o - out), 0, 0};
}

// An invalid pair goes out as 80h 80h (the JIS 0 plus the offset).
uint8_t* SendPair(SendState&, uint8_t lead, uint8_t trail, uint8_t* pos, int& count) {
    const uint16_t jis = ShiftJisToJis(static_cast<uint16_t>(lead << 8 | trail));
    const uint8_t pair[2] = {static_cast<uint8_t>((jis >> 8) + kEucByteOffset),
                             static_cast<uint8_t>(jis + kEucByteOffset)};
    return Store(pos, count, pair, 2);
}

uint8_t* SendByte(uint8_t* pos, int& count, uint8_t c) {
    if (IsHalfWidthKana(c)) pos = StoreByte(pos, count, kSingleShift2);
    return StoreByte(pos, count, c);
}

}  // namespace

const Codec kEucCodec = {Begin, Complete, ReceiveText, SendPair, SendByte, nullptr};

}  // namespace kanji
