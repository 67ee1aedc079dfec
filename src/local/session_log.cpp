#include "local/session_log.h"

#include "local/local_state.h"

void WriteLogByte(uint8_t byte) {
    if (localState.sessionLog.recording && localState.sessionLog.stream)
        std::fputc(byte, localState.sessionLog.stream);
}

void ReopenSessionLog() {
    SessionLog& log = localState.sessionLog;
    if (!log.recording || log.stream || log.name[0] == '\0') return;
    log.stream = std::fopen(log.name, "ab");
}

void CloseSessionLog() {
    if (!localState.sessionLog.recording || !localState.sessionLog.stream) return;
    std::fclose(localState.sessionLog.stream);
    localState.sessionLog.stream = nullptr;
}
