// DOS services of the hosted PC: exit handlers and exit, the idle wait and the idle call, the
// interrupt vector table, the program's own path, file handles, new files in a folder, the
// clock and the date, program execution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tty/wait.h"

namespace pc {

// atexit of the run time: handlers run in reverse order of registration at DosExit.
void DosRegisterExitHandler(void (*handler)());
// Runs the exit handlers, puts the real terminal back and ends the process.
[[noreturn]] void DosExit(int status);
// Runs and forgets the exit handlers without ending the process (tests, and DosExit).
void RunExitHandlers();
// Forgets them unrun (a fresh machine).
void ClearExitHandlers();

// A message line through DOS console output: the text without its own CR and LF bytes, then
// CR LF.
void DosPrintLine(const char* text);

// Releases the time slice: draws the screen, then blocks until new input is typed (taken into
// the keyboard buffer), a descriptor registered with WatchDescriptor is readable (or writable,
// see WatchWritable), the poll source is ready, or timeoutMs pass (< 0: no limit). Keys already
// waiting do not end it, so a wait may leave typed keys in the buffer. Without a terminal it
// waits on the descriptors only.
void DosWait(int timeoutMs);
// Interrupt 28h, DOS's idle call: the handler runs before each wait for input (DosWait when
// it blocks, a key read that waits), where a program does its background work.
// nullptr: none.
void DosSetIdleHandler(void (*handler)());
void DosCallIdleHandler();
// Milliseconds on a clock that never goes back (the BIOS timer tick, finer): the program's one
// clock, tty::NowMs.
uint64_t DosMilliseconds();
// Moves that clock on at once, as if ms had passed (tests of what happens seconds later).
void DosAdvanceClock(uint64_t ms);
// The network device's descriptors and timers join every wait on any input (never the waits
// for a key alone). nullptr: none.
void DosSetPollSource(const tty::PollSource* source);
// The real window's title (UTF-8 without control characters), shown while the program has
// the terminal; the window's own comes back at exit (see tty::SetWindowTitle).
void DosSetWindowTitle(std::string_view utf8);
// The mouse driver: while mode is nonzero (an xterm mouse mode, tty::SetMouseReports) the real
// terminal reports the mouse, and each report over a cell of the screen that the window shows
// comes into the keyboard buffer as a tty::kMouseKey with the screen's row and column (from 1);
// one over the prompt line drawn over the window's last row, or off the screen, is dropped.
void DosSetMouseReports(int mode);
// Ends the program through DosExit when a termination signal has arrived; a wait that a signal
// interrupted calls it before it waits again.
void DosCheckTermination();
// Brings the real terminal up to date now: before a call that may block for long.
void DosFlushConsole();
void WatchDescriptor(int fd);
void UnwatchDescriptor(int fd);
// While on, the waits also end when the watched descriptor can be written to.
void WatchWritable(int fd, bool on);

// Interrupt vector table: each vector points at a small handler body whose bytes can be read.
// The hosted PC puts a resident kernel's signature into one of them.
const uint8_t* InterruptHandlerBytes(uint8_t vector);  // 16 bytes
void SetInterruptHandlerBytes(uint8_t vector, const uint8_t* bytes, int length);
void ClearInterruptVectors();

// Ctrl-C and Ctrl-Break do nothing from now on (the break handlers point at an IRET). In raw
// mode the keys arrive as key bytes; this turns off the interrupt signal sent from outside and
// drops the break handler.
void DosIgnoreBreak();
// Interrupt 23h: while a handler is set, an interrupt signal from outside (SIGINT) calls it at
// the next termination check instead of ending the program with status 1. The handler ends
// the program itself. nullptr: none.
void DosSetBreakHandler(void (*handler)());

// DOS function 33h: extended Ctrl+Break checking.
bool DosGetExtendedBreak();
void DosSetExtendedBreak(bool on);

// Full path of the running program (the resolved executable).
std::string ProgramPath();
// Tests: the program is taken to lie at this path instead (empty: the real one again).
void SetProgramPath(const std::string& path);

// File handles (DOS functions 3Dh, 40h and 3Eh): a program that writes through them decides
// itself when its bytes reach the file. DosOpenAppend opens the file for writing at its end,
// creating it when missing: the handle, or -1 when it cannot be opened. Each DosWrite appends
// its bytes in one piece, so that programs writing the same file at once never mix their
// writes; false when the write failed.
int DosOpenAppend(const char* path);
bool DosWrite(int handle, const uint8_t* bytes, size_t length);
// False when the file's last bytes could not be written after all.
bool DosClose(int handle);

// New files in one folder, for bytes that came from elsewhere: the folder is opened once and
// its files are named within it, so that no folder on its path that changes meanwhile can lead
// elsewhere, and no name in it is followed through a link, dangling or not. A call that fails
// gives -1 or false with errno set.
// A handle of the folder at path (links on the path itself are followed: it is the user's).
int DosOpenFolder(const char* path);
// Whether path names a folder (links followed).
bool DosIsFolder(const char* path);
// The current folder, absolute; empty when it cannot be told.
std::string DosCurrentFolder();
// Whether anything has the name in the folder: a file, a folder, a link.
bool DosNameTaken(int folder, const char* name);
// Creates the file for writing, never over anything that has the name (EEXIST), a link
// included.
int DosCreateNew(int folder, const char* name);
// Opens a regular file of the folder for appending, never through a link (ELOOP) nor anything
// but a regular file (EINVAL); its size in size.
int DosOpenExistingForAppend(int folder, const char* name, uint64_t& size);
// Gives a file of the folder another name there, never replacing anything that has it (EEXIST);
// where the file system cannot rename so, by a second link and the removal of the first.
bool DosRenameNew(int folder, const char* from, const char* to);
// Removes the name from the folder (a link itself, never what it points at).
bool DosRemove(int folder, const char* name);
// The modification time of an open file, in seconds since 1970 (UTC).
bool DosSetFileTime(int handle, int64_t seconds);

struct DosDate {
    int year;  // e.g. 1997
    int month;
    int day;
};
DosDate DosGetDate();

// One change to a child program's environment: the variable set to value, or removed (also
// when this program inherited it).
struct EnvChange {
    std::string name;
    std::string value;
    bool remove = false;
};

// A whole file read into bytes, for files that are read once and whole (the settings files).
// Only a regular file (or a link to one) is read: a FIFO, a device or a folder is kCannotRead,
// as a missing or unreadable file is, and is never waited for. A file larger than limit bytes
// is refused unread, or as soon as the read passes the limit should it grow meanwhile. A
// termination signal ends the program in the read through DosCheckTermination.
enum class FileRead { kRead, kCannotRead, kTooLarge };
FileRead DosReadFile(const char* path, size_t limit, std::vector<uint8_t>& bytes);

// Program execution with a wait. A command line runs as `$COMSPEC -c TEXT` when COMSPEC names a
// program that can be started, else as `sh -c TEXT` with sh found along PATH; an empty line
// starts the interactive shell (sh along PATH). The text reaches the interpreter as one
// argument, unquoted. The child gets this program's environment with the changes applied (this
// program's own stays as it is) and the terminal in its normal mode; the terminal is taken back
// and the whole screen redrawn at the next draw. A child that cannot be started ends at once
// with nothing reported; its exit status is not kept.
void DosExecute(const std::string& commandLine, const std::vector<EnvChange>& changes);

}  // namespace pc
