// The session log: what the screen was given, appended to a date-named file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "local/local_state.h"  // the log's record
#include "pc/dos.h"

// The proposed log file name for the date: "YYMMDD.log", in logDir when it is not empty, with
// the host separator between them unless logDir ends with one.
std::string ProposeLogName(const char* logDir, pc::DosDate date);

// forced (start-up with RecordLog): recording is switched on without the menu, the name is
// still asked for. Else the " Record session " menu decides.
void ToggleRecording(int forced);

// Appends the bytes while recording: they are held until their line ends, and whole lines
// reach the file before the next wait for input, or at once when the last write is a second
// old. Write errors are not reported.
void WriteLog(const uint8_t* bytes, size_t count);
// A line of the client's own in the log while recording (a file transfer's result), after the
// host's unfinished line if there is one, ended with CR LF.
void WriteLogNote(const char* text);
// Writes the whole lines held (the idle call of the waits).
void WriteHeldLines();
// Closes the log file when recording, writing all it holds (exit and the DOS shell).
void CloseSessionLog();
// Opens the log file again for appending when recording (after the DOS shell). A file that
// cannot be opened switches recording off, with a message that waits for a key.
void ReopenSessionLog();
