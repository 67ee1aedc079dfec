// Shift-JIS: the screen's own code, passed through both ways.
#include "kanji/codecs.h"

namespace kanji {
namespace {

// No byte is ever held, and ESC $ B means nothing here.
bool Begin(ReceiveState& state, uint8_t, const ScreenWriter&) {
    state.JisShiftIn = 0;
    return false;
}

// Only after a switch to Shift-JIS while another code held a character: the held bytes and b
// go out as they came.
bool Complete(ReceiveState& state, uint8_t b, const ScreenWriter& write) {
    write(state.PendingLead);
    if (state.PendingSecond) write(state.PendingSecond);
    write(b);
    state = ReceiveState{};
    return true;
}

// Every text byte stands as it came; as in Begin, one ends an ESC $ B.
TextRun ReceiveText(ReceiveState& state, const uint8_t* text, size_t length, uint8_t* out,
                    size_t room, bool) {
    const TextRun run = CopyText(text, length, out, room);
    if (run.taken) state.JisShiftIn = 0;
    return run;
}

uint8_t* SendPair(SendState&, uint8_t lead, uint8_t trail, uint8_t* pos, int& count) {
    const uint8_t pair[2] = {lead, trail};
    return Store(pos, count, pair, 2);
}

}  // namespace

const Codec kSjisCodec = {Begin, Complete, ReceiveText, SendPair, StoreByte, nullptr};

}  // namespace kanji
