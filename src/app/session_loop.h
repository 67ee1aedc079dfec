// The session loop that every transport binding shares: its turn (SessionTurn), which each
// build's loop runs between serving the connection and sleeping, the Telnet recogniser of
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

// What a turn of the connected loop leaves to the build's loop.
struct Turn {
    bool left = false;        // the user chose to leave: the session ends
    bool sendFailed = false;  // the typed bytes' write failed: the connection is gone
    // How long the build's loop sleeps before the next turn, woken earlier by new input, data
    // or room to send (never by keys already waiting, which the turn has read or holds for a
    // local command): 0 not at all, -1 without a limit.
    int waitMs = 0;
};

// One turn of the connected loop, the same in every build; the build's loop around it keeps
// the connection served (PollConnection, FlushPending) and supplies the sleep. In order: the
// due text (ShowDueText); the keys through TranslateKeys and SendTypedBytes, unless a file send
// or a ZMODEM session holds the loop; when `receive` (there may be data), a block read and
// passed through the IAC recogniser; then a step of the file send and of the ZMODEM session.
// Nothing in it waits for the host or calls back into the loop.
Turn SessionTurn(bool receive);

// The connected loop has ended (the connection is gone, or the user left): a file send or a
// ZMODEM session under way ends now, the session with its result.
void EndLocalCommands();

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
