// The one connection of a run.
#pragma once

#include <cstdint>

// 0 when no connection could be made, else 1 (a connection was made and has ended).
int RunSession(const char* hostText, uint16_t port);
