// The file send: a file's bytes sent to the host as though they had been typed, converted in
// chunks of a little over 250 bytes and handed to the stack in larger pieces.
#pragma once

#include <cstdint>

#include "kanji/codec.h"
#include "tunables.h"

// The most one chunk holds: it is sent once it is over the threshold, and the last character
// stored may add 5 bytes (a Kanji-in and a pair, or a Kanji-out, a CR and the LF after it).
constexpr int kFileChunkMax = tunables::kFileSendChunkOver + 5;

// Asks for a file name on the prompt line and starts sending the file (see the manual); the
// session loop steps the send until it ends. kanjiSend is the send side's JIS shift state,
// shared with the keyboard: it outlives the transfer. Returns 1 in every case.
int SendFile(kanji::SendState& kanjiSend);
// A send is under way: the session loop reads no keys meanwhile (the send takes Esc and the
// leave key itself), so the keys typed wait, in order, until it has ended.
bool FileSendRunning();
// One step of the send at nowMs: the chunks the outgoing queue has room for, up to about a
// queue's worth. The most the loop may wait before the next step: 0 for none, -1 while the send
// waits for room (until data, room or a typed key comes). The send may have ended.
int StepFileSend(uint64_t nowMs);
// Ends a send under way at once (the connection is gone): the file is closed, the progress
// cleared.
void EndFileSend();

// Shows the chunk as stored while LocalEcho is on, then writes it with each CR alone as CR NUL
// and its CR LF pairs rewritten, held with the chunks before it until they make a piece for the
// stack (WriteDataMore). length is at most kFileChunkMax. 1 when the bytes were taken, 0 when
// the connection is gone.
int SendChunk(const uint8_t* chunk, int length);

// Copies input to output with a NUL after each CR that is not followed by an LF, as Telnet sends
// a carriage return alone (CR NUL), so that the host never takes the byte after it as half of
// a line end (a host drops a NUL or an LF after a CR). The output length, at most 2 * length.
int StuffLoneCarriageReturns(const uint8_t* input, int length, uint8_t* output);

// Copies input to output with each CR LF pair of it written as LineDelimiter asks; lone CRs
// and LFs are copied unchanged. The output length, never more than length.
int ConvertLineDelimiters(const uint8_t* input, int length, uint8_t* output);
