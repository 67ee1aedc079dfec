// JIS (ISO-2022-JP): JIS X 0208 pairs between Kanji-in and Kanji-out. The receive side's
// shift is switched by the interpreter's designation sequences (JisShiftIn) and ended by a
// line end; the send side opens and closes its own (JisKanjiIn).
#include "kanji/codecs.h"
#include "kanji/jis.h"

namespace kanji {
namespace {

// The bytes of a JIS X 0208 pair; every other byte stands alone, inside a run too.
constexpr bool IsPairByte(uint8_t b) {
    return b >= 0x21 && b <= 0x7E;
}

// Every well-formed line shifts out before its end, so a line end inside a run is a line cut
// short (by cut or head -c): the run ends with it, and the next line is read as the host
// began it.
constexpr bool EndsRun(uint8_t b) {
    return b == '\r' || b == '\n';
}

bool Begin(ReceiveState& state, uint8_t b, const ScreenWriter&) {
    if (!state.JisShiftIn) return false;
    if (IsPairByte(b)) {
        state.PendingLead = b;
        return true;
    }
    if (EndsRun(b)) state.JisShiftIn = 0;
    return false;
}

// A pair cut short (by a byte that is no pair byte, by the end of the run, or after a switch
// from a code whose lead it was) shows as one placeholder, and the byte is read afresh.
bool Complete(ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    const uint8_t lead = state.PendingLead;
    ClearPending(state);
    if (!state.JisShiftIn || !IsPairByte(lead) || !IsPairByte(b)) {
        write(kNarrowPlaceholder);
        return Begin(state, b, write);
    }
    WriteSjis(JisToSjis(static_cast<uint16_t>(lead << 8 | b)), write);
    return true;
}

// Outside a shift every text byte stands alone; inside one the pairs are converted as Complete
// does, and the other text bytes (the space, 7Fh and above) stand alone as Begin hands
// them back.
TextRun ReceiveText(ReceiveState& state, const uint8_t* text, size_t length, uint8_t* out,
                    size_t room, bool) {
    if (!state.JisShiftIn) return CopyText(text, length, out, room);
    size_t i = 0;
    uint8_t* o = out;
    while (i < length && static_cast<size_t>(out + room - o) >= kTextRunCharacterRoom) {
        const uint8_t b = text[i];
        if (IsPairByte(b)) {
            if (i + 1 >= length || !IsPairByte(text[i + 1])) break;
            o = StoreSjis(o, JisToSjis(static_cast<uint16_t>(b << 8 | text[i + 1])));
            i += 2;
            continue;
        }
        if (b < kFirstTextByte) break;
        *o++ = b;
        ++i;
    }
    return TextRun{i, static_cast<size_t>(o - out), 0, 0};
}

// One Kanji-in serves a run of characters; the next single byte or key sequence closes it.
uint8_t* SendPair(SendState& state, uint8_t lead, uint8_t trail, uint8_t* pos, int& count) {
    if (!state.JisKanjiIn) {
        pos = PutKanjiIn(pos, count);
        state.JisKanjiIn = 1;
    }
    const uint16_t jis = ShiftJisToJis(static_cast<uint16_t>(lead << 8 | trail));
    const uint8_t pair[2] = {static_cast<uint8_t>(jis >> 8), static_cast<uint8_t>(jis)};
    return Store(pos, count, pair, 2);
}

}  // namespace

const Codec kJisCodec = {Begin, Complete, ReceiveText, SendPair, StoreByte, nullptr};

}  // namespace kanji
