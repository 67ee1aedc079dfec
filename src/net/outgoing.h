// The one outgoing path: every byte for the host goes through WriteAll (net/transport.h) or
// WriteReport, which hand the stack what it takes at once and queue the rest. The session loop
// hands the queue on at every turn (FlushPending), so no send waits inside a write and the
// loop keeps receiving, showing and reading keys while a host that does not read holds it up.
#pragma once

#include <cstdint>

#include "net/transport.h"

// Data for the host (typed keys, macro texts, a sent file, status reports): as WriteAll, with
// each data byte FFh doubled, as Telnet sends it (IAC IAC), so that the host never takes it
// for a command.
int WriteData(Connection& conn, const uint8_t* data, int len);
// Data of a bulk sender with more to follow at once (a file's chunks): as WriteData, but held
// in the queue and handed on each time it has grown by tunables::kBulkSendPiece bytes, so that
// the stack is handed large pieces to fill whole segments (the PC/TCP binding sends each write
// at once). The next write or FlushPending hands on what is held: a sender calls FlushPending
// when it is done.
int WriteDataMore(Connection& conn, const uint8_t* data, int len);
// A status report (cursor position, terminal type): sent as WriteData sends, unless the queue
// is over its bound, when the report is dropped (a host that never reads cannot make reports
// pile up). len, or 0 when it was dropped or the connection is gone.
int WriteReport(Connection& conn, const uint8_t* data, int len);
// Hands queued bytes to the stack as it has room. 0 once the connection is gone (what was
// queued is dropped), else 1.
int FlushPending(Connection& conn);
// The bytes queued that the stack has not taken yet.
int SendPending();
// What the queue takes before it is over its bound (0 when it is): bulk senders wait for room.
int SendRoom();
// Forgets what is queued (a connection of its own for each run).
void DropPending();
