// The session log: what the screen was given, appended to a date-named file.
#pragma once

#include <cstdint>

#include "local/local_state.h"  // the log's record

// Appends the byte while recording; write errors are not reported.
void WriteLogByte(uint8_t byte);
// Closes the stream when recording (exit and the DOS shell).
void CloseSessionLog();
