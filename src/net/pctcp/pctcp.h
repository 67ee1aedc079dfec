// The PC/TCP binding: the resident kernel reached through its socket library. On the hosted
// PC the kernel is the host's own TCP/IP; its signature sits at one interrupt vector.
#pragma once

#include <cstdint>

#include "net/transport.h"

// NetStart here is the kernel presence test. Nonzero: found (registers NetShutdown and the
// library's Ctrl+C and abort handlers). 0: it has printed "PC/TCP kernel not loaded.".

// The interrupt vector the kernel was found at, 0 while none.
extern uint8_t KernelVector;

// The library's host look-up for every host text (dotted quads included), at most 100 bytes.
// The address with the first number in the most significant byte; 0 when not found.
uint32_t ResolveHost(const char* name);

// A stream socket into conn.handle; false when none could be made.
bool CreateSocket(Connection& conn);

enum class ConnectResult { kEstablished, kTimedOut, kFailed };
// One blocking connect.
ConnectResult ConnectSocket(Connection& conn, uint32_t address, uint16_t port);

// 1 when received data (or the peer's close) waits on the connection, else 0. Never blocks.
int ReceivePending(const Connection& conn);
// Receives up to max bytes; 0 or negative: the connection has ended or failed.
int ReadAvailable(Connection& conn, uint8_t* buffer, int max);
// Closes the descriptor, no waiting; nothing when there is none.
void CloseConnection(Connection& conn);
