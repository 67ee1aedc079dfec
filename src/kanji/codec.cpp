#include "kanji/codec.h"

#include <cstring>
#include <iterator>

#include "kanji/codecs.h"

namespace kanji {
namespace {

// Indexed by Code.
constexpr const Codec* kCodecs[] = {&kSjisCodec, &kJisCodec, &kEucCodec, &kUtf8Codec};

const Codec& CodecFor(uint16_t code) {
    // A code past the table falls back to Shift-JIS: 4 is not below the size 4.
    return code < std::size(kCodecs) ? *kCodecs[code] : kSjisCodec;
}

}  // namespace

bool ReceiveByte(uint16_t code, ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    // ASCII outside a begun character and outside a JIS shift stands alone in every code: the
    // common case needs no codec.
    if (b < 0x80 && !state.PendingLead && !state.JisShiftIn) return false;
    // Inside a JIS shift even ASCII values can be halves of a pair, so they must reach the codec.
    const Codec& codec = CodecFor(code);
    return state.PendingLead ? codec.complete(state, b, write) : codec.begin(state, b, write);
}

TextRun ReceiveText(uint16_t code, ReceiveState& state, const uint8_t* text, size_t length,
                    uint8_t* out, size_t room, bool ambiguousWide) {
    return CodecFor(code).receiveText(state, text, length, out, room, ambiguousWide);
}

uint8_t* SendPair(uint16_t code, SendState& state, uint8_t lead, uint8_t trail, uint8_t* pos,
                  int& count, uint32_t typed) {
    const Codec& codec = CodecFor(code);
    if (typed && codec.sendScalar) return codec.sendScalar(pos, count, typed);
    return codec.sendPair(state, lead, trail, pos, count);
}

uint8_t* SendByte(uint16_t code, SendState& state, uint8_t c, uint8_t* pos, int& count,
                  uint32_t typed) {
    const Codec& codec = CodecFor(code);
    // While a Kanji-in is open the host would read this byte as half of a pair, so ESC ( J must go
    // out first.
    pos = SendShiftOut(state, pos, count);
    if (typed && codec.sendScalar) return codec.sendScalar(pos, count, typed);
    return codec.sendByte(pos, count, c);
}

uint8_t* SendScalar(uint16_t code, SendState&, uint32_t scalar, uint8_t* pos, int& count) {
    const Codec& codec = CodecFor(code);
    return codec.sendScalar ? codec.sendScalar(pos, count, scalar) : pos;
}

uint8_t* SendShiftOut(SendState& state, uint8_t* pos, int& count) {
    if (!state.JisKanjiIn) return pos;
    // Cleared so that a second call stores nothing.
    state.JisKanjiIn = 0;
    return PutKanjiOut(pos, count);
}

uint8_t* PutKanjiIn(uint8_t* pos, int& count) {
    return Store(pos, count, "\x1b$B", 3);
}

uint8_t* PutKanjiOut(uint8_t* pos, int& count) {
    return Store(pos, count, "\x1b(J", 3);
}

void ClearPending(ReceiveState& state) {
    // JisShiftIn must survive: the JIS codec tests it right after this call to decide how to read
    // the byte.
    state = ReceiveState{state.JisShiftIn, 0, 0, 0, 0, 0, 0};
}

void WriteSjis(uint16_t sjis, const ScreenWriter& write) {
    write(static_cast<uint8_t>(sjis >> 8));
    write(static_cast<uint8_t>(sjis));
}

TextRun CopyText(const uint8_t* text, size_t length, uint8_t* out, size_t room) {
    const size_t limit = length < room ? length : room;
    size_t n = 0;
    while (n < limit && text[n] >= kFirstTextByte) ++n;
    std::memcpy(out, text, n);
    return TextRun{n, n, 0, 0};
}

uint8_t* Store(uint8_t* pos, int& count, const void* bytes, int length) {
    std::memcpy(pos, bytes, length);
    count += length;
    return pos + length;
}

uint8_t* StoreByte(uint8_t* pos, int& count, uint8_t byte) {
    return Store(pos, count, &byte, 1);
}

}  // namespace kanji
