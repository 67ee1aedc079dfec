// The output interpreter: the host's data stream, one byte at a time, onto the screen.
#pragma once

#include <cstdint>

// One data byte from the host (or an echoed typed byte).
void TermPutByte(uint8_t b);
// A JIS X 0208 code (first byte high) to Shift-JIS (lead byte high); 0 when not valid.
uint16_t JisToSjis(uint16_t jis);

// The interpreter's state, all 0 at the start of the run.
constexpr int kSeqBufferSize = 130;  // introducer, up to 127 parameter bytes, final, zero
extern uint16_t EscPending;          // the last byte was ESC
extern uint16_t SeqActive;           // a sequence is being collected into SeqBuffer
extern char SeqBuffer[kSeqBufferSize];
extern uint8_t SeqIndex;      // write index into SeqBuffer
extern uint16_t JisShiftIn;   // receive side of JIS: two-byte characters follow
extern uint8_t PendingLead;   // first byte of a JIS or EUC pair, 0 when none
extern uint16_t WrapPending;  // a byte went into the last column; the wrap waits for the next
