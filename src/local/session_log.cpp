#include "local/session_log.h"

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

// Asks for the name over the proposal and opens the file; true when the log is open.
bool StartRecording(SessionLog& log) {
    if (!ProposeName(log)) return false;
    ClearPromptLine();
    VideoSetCursorShape(termState.consoleState.cursorShape);
    ShowPrompt(" LogFile name ");
    if (ReadLine(log.name, kLogNameLimit, true) == kInputCancelled) return false;
    log.stream = std::fopen(log.name, "ab");
    if (log.stream) return true;
    ShowFailure(std::string("Can't open ") + log.name);
    return false;
}

// Writes what the file library still buffers.
void CloseStream(SessionLog& log) {
    if (log.stream) std::fclose(log.stream);
    log.stream = nullptr;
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
        CloseStream(log);
        log.recording = 0;
    }
}

// A failed write (a full disk) drops the stream: what was written stays in the file, and the
// session does not retry the write at every byte. The flag stays on, so the return from the
// DOS shell opens the file again.
void WriteLogByte(uint8_t byte) {
    SessionLog& log = localState.sessionLog;
    if (!log.recording || !log.stream) return;
    if (std::fputc(byte, log.stream) == EOF) CloseStream(log);
}

void ReopenSessionLog() {
    SessionLog& log = localState.sessionLog;
    if (!log.recording || log.stream || log.name[0] == '\0') return;
    log.stream = std::fopen(log.name, "ab");
}

void CloseSessionLog() {
    if (localState.sessionLog.recording) CloseStream(localState.sessionLog);
}
