// The session log: what the screen was given, appended to a date-named file.
#pragma once

#include <cstdint>

#include "local/local_state.h"  // the log's record

// Appends the byte while recording; write errors are not reported.
void WriteLogByte(uint8_t byte);
// Closes the stream when recording (exit and the DOS shell).
void CloseSessionLog();
// Opens the log file again for appending in binary mode when recording (after the DOS shell).
// A file that cannot be opened leaves the stream closed: nothing more is logged.
void ReopenSessionLog();
