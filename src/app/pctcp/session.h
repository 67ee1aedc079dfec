// The one connection of a run, as the PC/TCP build makes it.
#pragma once

#include <cstdint>

#include "app/startup.h"

// 0 when no connection could be made, else 1 (a connection was made and has ended).
int RunSession(const char* hostText, uint16_t port);

// The PC/TCP build: its network name and its session.
extern const Build kPcTcpBuild;
