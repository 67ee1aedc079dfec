// The one connection of a run, as the PC/TCP build makes it.
#pragma once

#include <cstdint>

#include "app/startup.h"
#include "net/transport.h"

// 0 when no connection could be made, else 1 (a connection was made and has ended).
int RunSession(const char* hostText, uint16_t port);

// Opens the connection to the first of the addresses, in their order, that takes it: each gets
// one blocking connect within the kernel's own time-out. 1 once connected; 0 when none did,
// after the failure of the last connect is printed ("Can't create socket." when no socket could
// be made at all).
int ConnectToFirst(const HostAddress* addresses, int count, uint16_t port);

// The PC/TCP build: its network name and its session.
extern const Build kPcTcpBuild;
