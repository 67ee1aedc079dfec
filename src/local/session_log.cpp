#include "local/session_log.h"

SessionLog sessionLog;

void WriteLogByte(uint8_t byte) {
    if (sessionLog.recording && sessionLog.stream) std::fputc(byte, sessionLog.stream);
}

void CloseSessionLog() {
    if (!sessionLog.recording || !sessionLog.stream) return;
    std::fclose(sessionLog.stream);
    sessionLog.stream = nullptr;
}
