// The pieces of the session loop that every transport binding shares: the Telnet recogniser of
// received data, the local echo and line-end filter of typed bytes, and the end report.
#pragma once

#include <cstdint>

#include "tunables.h"

// At most this many received bytes are handled per turn.
constexpr int kReceiveBufferSize = tunables::kReceiveBufferSize;

// Passes a received block through the Telnet recogniser, which takes up where the last block
// left it (appState.IacState): the data between commands goes to the transfers' ReceiveData in
// one piece per run, IAC IAC as one 255; IAC WILL, WONT, DO or DONT and its option to
// TelnetHandleCommand; IAC SB option ... IAC SE, if within its bound, to
// TelnetHandleSubnegotiation; other commands (IAC GA, IAC NOP, ...) are taken alone. A command
// split anywhere is handled as if it came whole. 0 when an answer failed to go out (the
// connection is gone): the rest of the block is not looked at.
int ScanReceivedBlock(const uint8_t* block, int length);

// Reads what has arrived, at most a receive buffer's worth, and passes it through the IAC
// recogniser: the count read (0 when nothing was there).
int ReceiveBlock();

// The typed bytes of one turn, in order: each is shown while LocalEcho is set (before the
// filter, so the echo shows bytes that are not sent), then filtered by LineDelimiter; what is
// left goes to the host in one write, so that the bytes of a key's sequence travel together
// (a host reads an ESC alone as the Esc key). False when that write fails.
bool SendTypedBytes(const uint8_t* bytes, int count);

// CR LF CR LF, then " *** Session aborted by user ***".
void ReportUserLeft();

// CR LF CR LF, then " >> Time out occurred <<" for a status of -1, else
// " << Connection refused >>", then CR LF. The session's result: 0 for -1, else 1.
int EndReport(int16_t connectionStatus);
