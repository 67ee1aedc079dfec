// The one connection of a run, as the packet-driver build makes it.
#pragma once

#include <cstdint>

#include "app/startup.h"

// 0 when no connection could be made or the end report found a time-out, else 1.
int RunSession(const char* hostText, uint16_t port);

// The packet-driver build: its network name and its session.
extern const Build kPdBuild;
