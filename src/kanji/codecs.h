// Inside the Kanji module: what each codec provides, and the helpers they share. A new Kanji
// code is one more Codec in its own file and one more row in kCodecs (codec.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kanji/codec.h"

namespace kanji {

struct Codec {
    // A text byte with no character pending: true when the codec takes it.
    bool (*begin)(ReceiveState& state, uint8_t b, const ScreenWriter& write);
    // A text byte after PendingLead: true when the codec takes it; false hands b back.
    bool (*complete)(ReceiveState& state, uint8_t b, const ScreenWriter& write);
    // ReceiveText's loop for this code.
    TextRun (*receiveText)(ReceiveState& state, const uint8_t* text, size_t length, uint8_t* out,
                           size_t room, bool ambiguousWide);
    uint8_t* (*sendPair)(SendState& state, uint8_t lead, uint8_t trail, uint8_t* pos, int& count);
    // A single byte, once any Kanji-in is closed.
    uint8_t* (*sendByte)(uint8_t* pos, int& count, uint8_t c);
    // A Unicode scalar; null in the codes that have no form for it.
    uint8_t* (*sendScalar)(uint8_t* pos, int& count, uint32_t scalar);
};

extern const Codec kSjisCodec;
extern const Codec kJisCodec;
extern const Codec kEucCodec;
extern const Codec kUtf8Codec;

// What shows in one column for a character the screen cannot hold, and for each piece of a
// broken or cut-short character.
constexpr uint8_t kNarrowPlaceholder = '?';

// No character pending any more, in whatever code it was begun (the JIS shift stays).
void ClearPending(ReceiveState& state);

// Both bytes of a Shift-JIS code, lead first.
void WriteSjis(uint16_t sjis, const ScreenWriter& write);
inline uint8_t* StoreSjis(uint8_t* out, uint16_t sjis) {
    out[0] = static_cast<uint8_t>(sjis >> 8);
    out[1] = static_cast<uint8_t>(sjis);
    return out + 2;
}

// The text bytes from text on that stand as they are (every byte from kFirstTextByte up, in the
// codes and shifts that hold no characters of more than one byte), copied to out.
TextRun CopyText(const uint8_t* text, size_t length, uint8_t* out, size_t room);
uint8_t* Store(uint8_t* pos, int& count, const void* bytes, int length);
uint8_t* StoreByte(uint8_t* pos, int& count, uint8_t byte);

}  // namespace kanji
