// The output interpreter: the host's data stream, one byte at a time, onto the screen.
#pragma once

#include <cstddef>
#include <cstdint>

// One data byte from the host.
void TermPutByte(uint8_t b);
// Bytes the client itself sends, shown while local echo is on: as TermPutByte takes them, but
// a status request among them gets no answer, since the host asked for none.
void TermEchoBytes(const uint8_t* data, size_t length);
// length data bytes, as TermPutByte takes them one by one: runs of plain text go to the
// console in one call.
void TermPutBytes(const uint8_t* data, size_t length);
// REP: the last character written (termState.LastGraphic) count times more, as if received
// again.
void TermRepeatGraphic(int count);
