#include "local/dos_shell.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "local/local_state.h"
#include "local/prompt.h"
#include "local/session_log.h"
#include "pc/dos.h"
#include "term/console.h"
#include "term/terminal_state.h"

namespace {

constexpr char kReturnNotice[] = "   Type [ EXIT ] to return Mivo.";

// The directory of mivo.cfg without its last separator; a program in the root gets "/".
std::string ProgramDirectory() {
    const std::string path = localState.ConfigPath;
    const size_t separator = path.find_last_of('/');
    if (separator == std::string::npos) return {};
    return separator == 0 ? "/" : path.substr(0, separator);
}

// LOGFILE names the log only while recording; otherwise the child must not see one at all,
// not even the one this program inherited.
std::vector<pc::EnvChange> ChildEnvironment() {
    const SessionLog& log = localState.sessionLog;
    std::vector<pc::EnvChange> changes{{"MIVODIR", ProgramDirectory()}};
    if (log.recording)
        changes.push_back({"LOGFILE", log.name});
    else
        changes.push_back({"LOGFILE", "", true});
    return changes;
}

// Cell (row r, column c) of the whole screen is copy[(r - 1) * columns + (c - 1)].
void SaveScreen(tty::Cell* copy, ScreenWindow full) {
    for (uint8_t row = 1; row <= full.bottom; ++row) {
        for (uint8_t column = 1; column <= full.right; ++column) {
            VideoSetCursor({row, column});
            *copy++ = VideoReadWholeCell();
        }
    }
}

void RestoreScreen(const tty::Cell* copy, ScreenWindow full) {
    for (uint8_t row = 1; row <= full.bottom; ++row) {
        for (uint8_t column = 1; column <= full.right; ++column) {
            VideoSetCursor({row, column});
            VideoWriteWholeCell(*copy++);
        }
    }
}

// Clears the screen for the child in the colours DOS had at start-up and gives back the
// attribute the terminal used.
uint8_t ClearForChild() {
    AnsiClearScreen();
    const uint8_t sessionAttribute = VideoReadAttr();
    AnsiSetAttribute(termState.consoleState.attribute);
    AnsiClearScreen();
    AnsiWrapOn();
    VideoSetCursor({1, 1});
    return sessionAttribute;
}

void ShowReturnNotice() {
    ConPutChar('\r');
    ConPutChar('\n');
    ConPutLine(kReturnNotice);
    ConPutChar('\r');
    ConPutChar('\n');
}

void RunChild(const char* command) {
    const std::vector<pc::EnvChange> environment = ChildEnvironment();
    if (*command == '\0') ShowReturnNotice();
    pc::DosExecute(command, environment);
}

void LeaveTerminal(const char* command, ScreenWindow full) {
    const size_t cells = static_cast<size_t>(full.bottom) * full.right;
    const std::unique_ptr<tty::Cell[]> copy(new (std::nothrow) tty::Cell[cells]);
    if (!copy) {
        ShowMessageAndWait(" Not enough memory.");
        return;
    }
    // The log is closed while the child runs, so the child can read the file; a log that
    // cannot be opened again says so over the terminal's screen.
    CloseSessionLog();
    SaveScreen(copy.get(), full);
    const uint8_t sessionAttribute = ClearForChild();
    RunChild(command);
    RestoreScreen(copy.get(), full);
    AnsiSetAttribute(sessionAttribute);
    AnsiWrapOff();
    ReopenSessionLog();
}

}  // namespace

void RunDosShell(const char* command) {
    const CursorPos cursor = VideoGetCursor();
    const uint16_t shape = VideoGetCursorShape();
    const ScreenWindow full = ScreenWindowFull();
    ShiftStatusSet(0);
    VideoSetCursorShape(termState.consoleState.cursorShape);
    LeaveTerminal(command, full);
    ClearPromptLine();
    ShiftStatusSet(1);
    VideoSetCursorShape(shape);
    VideoSetCursor(cursor);
}
