// The output interpreter: the host's data stream, one byte at a time, onto the screen.
#pragma once

#include <cstdint>

#include "kanji/codec.h"
#include "kanji/sjis.h"

// One data byte from the host (or an echoed typed byte).
void TermPutByte(uint8_t b);

// The interpreter's state, all 0 at the start of the run.
constexpr int kSeqBufferSize = 130;  // introducer, up to 127 parameter bytes, final, zero
extern uint16_t EscPending;          // the last byte was ESC
extern uint16_t SeqActive;           // a sequence is being collected into SeqBuffer
extern char SeqBuffer[kSeqBufferSize];
extern uint8_t SeqIndex;  // write index into SeqBuffer
// The Kanji code's receive state: JisShiftIn (ESC $ B seen), PendingLead (a character begun).
extern kanji::ReceiveState KanjiReceive;
extern uint16_t WrapPending;  // a byte went into the last column; the wrap waits for the next
// Whether the next byte written is the trail of a double-byte character, for the wrap.
extern kanji::SjisPosition WritePosition;
