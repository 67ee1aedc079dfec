// JIS (ISO-2022-JP): JIS X 0208 pairs between Kanji-in and Kanji-out. The receive side's
// shift is switched by the interpreter's designation sequences (JisShiftIn); the send side
// opens and closes its own (JisKanjiIn).
#include "kanji/codecs.h"
#include "kanji/jis.h"

namespace kanji {
namespace {

// While shifted in, every text byte is half of a pair; a NUL cannot be held and is lost.
bool Begin(ReceiveState& state, uint8_t b, ScreenWriter) {
    if (!state.JisShiftIn) return false;
    state.PendingLead = b;
    return true;
}

// Whatever b is: an invalid pair shows as two zero bytes.
bool Complete(ReceiveState& state, uint8_t b, ScreenWriter write) {
    WriteSjis(JisToSjis(static_cast<uint16_t>(state.PendingLead << 8 | b)), write);
    ClearPending(state);
    return true;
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

const Codec kJisCodec = {Begin, Complete, SendPair, StoreByte, nullptr};

}  // namespace kanji
