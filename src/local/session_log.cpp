#include "local/session_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "local/local_link.h"
#include "local/local_state.h"
#include "local/prompt.h"
#include "term/console.h"
#include "term/terminal_state.h"

namespace {

constexpr int kLogNameLimit = sizeof(SessionLog::name) - 1;
constexpr char kHostSeparator = '/';
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr const char* kRecordChoices[] = {"OFF", "ON"};

// Two digits: the years from 2000 count from 2000, the earlier ones from 1900.
int YearField(int year) {
    return year > 1999 ? year - 2000 : year - 1900;
}

void ShowFailure(const std::string& message) {
    ClearPromptLine();
    ShowMessageAndWait(message.c_str());
}

// Puts the proposal into the log's name. A LogDir so long that the proposal would not fit is
// refused: a shortened name would put the log into another folder.
bool ProposeName(SessionLog& log) {
    const std::string proposal = ProposeLogName(localLink.logDir, pc::DosGetDate());
    if (proposal.size() > static_cast<size_t>(kLogNameLimit)) {
        ShowFailure(" LogDir is too long for a log file name.");
        return false;
    }
    std::memcpy(log.name, proposal.c_str(), proposal.size() + 1);
    return true;
}

// Opens the file by the log's name, nothing held yet; the idle call of the waits writes the
// whole lines held from now on.
bool OpenLogFile(SessionLog& log) {
    log.handle = pc::DosOpenAppend(log.name);
    if (log.handle < 0) return false;
    log.heldCount = 0;
    log.heldLines = 0;
    log.lastWriteMs = pc::DosMilliseconds();
    pc::DosSetIdleHandler(WriteHeldLines);
    return true;
}

// Asks for the name over the proposal and opens the file; true when the log is open.
bool StartRecording(SessionLog& log) {
    if (!ProposeName(log)) return false;
    ClearPromptLine();
    VideoSetCursorShape(termState.consoleState.cursorShape);
    ShowPrompt(" LogFile name ");
    if (ReadLine(log.name, kLogNameLimit, true) == kInputCancelled) return false;
    if (OpenLogFile(log)) return true;
    ShowFailure(std::string("Can't open ") + log.name);
    return false;
}

// Writes the first count held bytes in one piece and keeps the rest. A failed write (a full
// disk) closes the file: what was written stays in it, and the session does not retry the
// write at every byte. The flag stays on, so the return from the DOS shell opens it again.
void WriteHeld(SessionLog& log, int count) {
    if (!pc::DosWrite(log.handle, log.held, static_cast<size_t>(count))) {
        pc::DosClose(log.handle);
        log.handle = -1;
        count = log.heldCount;
    }
    std::memmove(log.held, log.held + count, static_cast<size_t>(log.heldCount - count));
    log.heldCount -= count;
    log.heldLines = 0;
    log.lastWriteMs = pc::DosMilliseconds();
}

// Writes everything held, an unfinished line too, and closes the file.
void CloseLogFile(SessionLog& log) {
    if (log.handle < 0) return;
    if (log.heldCount > 0) WriteHeld(log, log.heldCount);
    if (log.handle >= 0) pc::DosClose(log.handle);
    log.handle = -1;
}

}  // namespace

std::string ProposeLogName(const char* logDir, pc::DosDate date) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d.log", YearField(date.year), date.month,
                  date.day);
    std::string proposal = logDir;
    if (!proposal.empty() && proposal.back() != kHostSeparator) proposal += kHostSeparator;
    return proposal + name;
}

void ToggleRecording(int forced) {
    SessionLog& log = localState.sessionLog;
    PromptFrame frame(" Record session ", PromptFrame::Input::kMenu);
    const int wasOn = log.recording;
    const int on = forced ? 1 : ChooseOption(kRecordChoices, 1, wasOn);
    if (!wasOn && on) log.recording = StartRecording(log) ? 1 : 0;
    if (wasOn && !on) {
        CloseLogFile(log);
        log.recording = 0;
    }
}

// On the path of every byte shown: the bytes are copied up to each line end, which reads the
// clock, or until the held buffer is full.
void WriteLog(const uint8_t* bytes, size_t count) {
    SessionLog& log = localState.sessionLog;
    if (!log.recording) return;
    while (count > 0 && log.handle >= 0) {
        size_t piece = std::min(count, static_cast<size_t>(tunables::kLogHeldMax - log.heldCount));
        const void* lineEnd = std::memchr(bytes, kLf, piece);
        if (lineEnd) piece = static_cast<size_t>(static_cast<const uint8_t*>(lineEnd) - bytes) + 1;
        std::memcpy(log.held + log.heldCount, bytes, piece);
        log.heldCount += static_cast<int>(piece);
        bytes += piece;
        count -= piece;
        if (lineEnd) {
            log.heldLines = log.heldCount;
            if (pc::DosMilliseconds() - log.lastWriteMs >= tunables::kLogWriteIntervalMs)
                WriteHeld(log, log.heldLines);
        }
        if (log.heldCount == tunables::kLogHeldMax)
            WriteHeld(log, log.heldLines > 0 ? log.heldLines : log.heldCount);
    }
}

void WriteLogNote(const char* text) {
    static constexpr uint8_t kLineEnd[] = {kCr, kLf};
    const SessionLog& log = localState.sessionLog;
    if (log.heldCount > log.heldLines) WriteLog(kLineEnd, sizeof kLineEnd);
    WriteLog(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    WriteLog(kLineEnd, sizeof kLineEnd);
}

void WriteHeldLines() {
    SessionLog& log = localState.sessionLog;
    if (log.recording && log.handle >= 0 && log.heldLines > 0) WriteHeld(log, log.heldLines);
}

void ReopenSessionLog() {
    SessionLog& log = localState.sessionLog;
    if (!log.recording || log.handle >= 0) return;
    if (OpenLogFile(log)) return;
    log.recording = 0;
    ShowFailure(std::string("Can't open ") + log.name);
}

void CloseSessionLog() {
    if (localState.sessionLog.recording) CloseLogFile(localState.sessionLog);
}
