#include "pc/dos.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/tty.h"
#include "host/wait.h"
#include "pc/ansi_driver.h"
#include "pc/hosting.h"
#include "pc/hosting_mode.h"
#include "pc/keyboard.h"
#include "pc/screen.h"

namespace pc {

namespace {

constexpr int kHandlerBytes = 16;

std::vector<void (*)()> exitHandlers;
uint8_t vectors[256][kHandlerBytes];
bool extendedBreak = false;
std::string programPathOverride;

// The shell's prompt goes on the first row below the last one that shows anything, so the
// final screen stays in view; below the screen when the bottom row is used.
int PromptRowBelowText() {
    for (int row = screen.rows - 1; row >= 0; --row) {
        for (int col = 0; col < screen.cols; ++col) {
            const host::Cell cell = screen.At(row, col);
            if (cell.ch != ' ' || (cell.attr & 0x70) != 0)
                return row + 2 <= screen.rows ? row + 2 : 0;
        }
    }
    return 1;
}

}  // namespace

void DosRegisterExitHandler(void (*handler)()) {
    exitHandlers.push_back(handler);
}

void RunExitHandlers() {
    // A handler may itself exit; take each off the list before it runs.
    while (!exitHandlers.empty()) {
        void (*handler)() = exitHandlers.back();
        exitHandlers.pop_back();
        handler();
    }
}

void ClearExitHandlers() {
    exitHandlers.clear();
}

void DosExit(int status) {
    RunExitHandlers();
    if (OnTerminal()) {
        DrawScreen();
        host::RestoreTerminal(PromptRowBelowText());
    }
    std::fflush(nullptr);
    _exit(status);
}

void DosPrintLine(const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p != '\r' && *p != '\n') DosConsoleOutput(static_cast<uint8_t>(*p));
    }
    DosConsoleOutput('\r');
    DosConsoleOutput('\n');
}

void DosIdle(int timeoutMs) {
    if (KeysWaiting() > 0) return;
    if (OnTerminal()) {
        WaitForTerminal(timeoutMs);
    } else if (host::WatchingDescriptors() || timeoutMs >= 0) {
        host::WaitForInput(-1, timeoutMs);
    }
}

void WatchDescriptor(int fd) {
    host::WatchDescriptor(fd);
}

void UnwatchDescriptor(int fd) {
    host::UnwatchDescriptor(fd);
}

const uint8_t* InterruptHandlerBytes(uint8_t vector) {
    return vectors[vector];
}

void SetInterruptHandlerBytes(uint8_t vector, const uint8_t* bytes, int length) {
    std::memset(vectors[vector], 0, kHandlerBytes);
    std::memcpy(vectors[vector], bytes, length < kHandlerBytes ? length : kHandlerBytes);
}

void ClearInterruptVectors() {
    std::memset(vectors, 0, sizeof vectors);
}

void DosIgnoreBreak() {
    std::signal(SIGINT, SIG_IGN);
}

bool DosGetExtendedBreak() {
    return extendedBreak;
}
void DosSetExtendedBreak(bool on) {
    extendedBreak = on;
}

std::string ProgramPath() {
    if (!programPathOverride.empty()) return programPathOverride;
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<size_t>(n));
}

void SetProgramPath(const std::string& path) {
    programPathOverride = path;
}

DosDate DosGetDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace pc
