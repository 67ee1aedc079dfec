#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "pc/ansi_driver.h"
#include "pc/hosting.h"
#include "pc/hosting_mode.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "tty/clock.h"
#include "tty/tty.h"
#include "tty/wait.h"

namespace pc {

namespace {

constexpr int kHandlerBytes = 16;

std::vector<void (*)()> exitHandlers;
uint8_t vectors[256][kHandlerBytes];
bool extendedBreak = false;
std::string programPathOverride;
void (*idleHandler)() = nullptr;   // interrupt 28h
void (*breakHandler)() = nullptr;  // interrupt 23h

// The shell's prompt goes on the first window row below the last one that shows anything, so
// the final screen stays in view; below it when the window's last row shown is used (0). The
// rows are those the window shows: a screen row below the window never counts.
int PromptRowBelowText() {
    std::vector<const tty::Cell*> rowTable;
    tty::Frame frame;
    if (!WindowFrame(rowTable, frame)) return 0;
    for (int row = frame.rows - 1; row >= 0; --row) {
        for (int col = 0; col < frame.cols; ++col) {
            const tty::Cell cell = frame.Row(row)[col];
            if (cell.ch != ' ' || (cell.attr & 0x70) != 0)
                return row + 2 <= frame.rows ? row + 2 : 0;
        }
    }
    return 1;
}

bool IsChanged(const char* entry, const std::vector<EnvChange>& changes) {
    for (const EnvChange& change : changes) {
        const size_t length = change.name.size();
        if (std::strncmp(entry, change.name.c_str(), length) == 0 && entry[length] == '=')
            return true;
    }
    return false;
}

// This program's environment with the changes applied, as NAME=VALUE strings.
std::vector<std::string> ChildEnvironment(const std::vector<EnvChange>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        if (!IsChanged(*entry, changes)) entries.emplace_back(*entry);
    }
    for (const EnvChange& change : changes) {
        if (!change.remove) entries.push_back(change.name + '=' + change.value);
    }
    return entries;
}

// The argv or envp form of strings: pointers into them and a null at the end.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec: only async-signal-safe calls. The interpreter COMSPEC names comes
// first; when it cannot be started (none named, not found, no access), sh along PATH.
[[noreturn]] void ExecChild(char* comspec, std::vector<char*>& comspecArgs,
                            std::vector<char*>& shArgs, std::vector<char*>& envp) {
    tty::ResetSignalsForChild();
    if (comspec) execvpe(comspec, comspecArgs.data(), envp.data());
    execvpe("sh", shArgs.data(), envp.data());
    _exit(127);
}

// Until the child ends, the one wait watches it, so that a termination signal is seen whenever
// it comes; it is passed on to the child, which holds the terminal, and the program ends at its
// next wait, once the child has ended and the screen is back.
void WaitForChild(pid_t child) {
    // Readable once the child has ended (the C library's wrapper lacks C linkage here).
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (ended >= 0) {
        while (!tty::PendingTerminationSignal() && !tty::WaitForDescriptor(ended).descriptor) {
        }
        if (const int signal = tty::PendingTerminationSignal()) kill(child, signal);
        close(ended);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void DosExecute(const std::string& commandLine, const std::vector<EnvChange>& changes) {
    // Everything the child needs is built before fork: it must not allocate afterwards.
    std::vector<std::string> environment = ChildEnvironment(changes);
    std::vector<char*> envp = NullTerminated(environment);
    const char* comspecValue = std::getenv("COMSPEC");
    std::string comspec = comspecValue ? comspecValue : "";
    std::vector<std::string> comspecWords{comspec, "-c", commandLine};
    std::vector<std::string> shWords{"sh", "-c", commandLine};
    if (commandLine.empty()) shWords.resize(1);
    std::vector<char*> comspecArgs = NullTerminated(comspecWords);
    std::vector<char*> shArgs = NullTerminated(shWords);
    char* interpreter = (commandLine.empty() || comspec.empty()) ? nullptr : comspec.data();

    LendConsole();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) ExecChild(interpreter, comspecArgs, shArgs, envp);
    if (child > 0) WaitForChild(child);
    ReclaimConsole();
}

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
        DrawScreen(ScrollbackRelease::kAll);
        tty::RestoreTerminal(PromptRowBelowText());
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

void DosWait(int timeoutMs) {
    DosCallIdleHandler();
    if (OnTerminal()) {
        WaitForTerminal(timeoutMs);
        return;
    }
    if (tty::WatchingDescriptors() || tty::HasPollSource() || timeoutMs >= 0) {
        tty::WaitForInput(-1, timeoutMs);
    }
    DosCheckTermination();  // also when there was nothing to wait for: a caller may loop on it
}

void DosSetIdleHandler(void (*handler)()) {
    idleHandler = handler;
}

void DosCallIdleHandler() {
    if (idleHandler) idleHandler();
}

uint64_t DosMilliseconds() {
    return tty::NowMs();
}

void DosAdvanceClock(uint64_t ms) {
    tty::AdvanceClock(ms);
}

void DosSetWindowTitle(std::string_view utf8) {
    tty::SetWindowTitle(utf8);
}

void DosSetBreakHandler(void (*handler)()) {
    breakHandler = handler;
}

void DosCheckTermination() {
    const int signal = tty::PendingTerminationSignal();
    if (signal == 0) return;
    if (signal == SIGINT && breakHandler) breakHandler();
    DosExit(1);
}

void DosFlushConsole() {
    DrawScreen(ScrollbackRelease::kAll);
}

void DosSetPollSource(const tty::PollSource* source) {
    tty::SetPollSource(source);
}

void WatchDescriptor(int fd) {
    tty::WatchDescriptor(fd);
}

void UnwatchDescriptor(int fd) {
    tty::UnwatchDescriptor(fd);
}

void WatchWritable(int fd, bool on) {
    tty::WatchWritable(fd, on);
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
    DosSetBreakHandler(nullptr);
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

int DosOpenAppend(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

bool DosWrite(int handle, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(handle, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool DosClose(int handle) {
    return close(handle) == 0;
}

int DosOpenFolder(const char* path) {
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool DosIsFolder(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

std::string DosCurrentFolder() {
    std::string path(256, '\0');
    while (!getcwd(path.data(), path.size())) {
        if (errno != ERANGE) return {};
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

bool DosNameTaken(int folder, const char* name) {
    struct stat status;
    return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

int DosCreateNew(int folder, const char* name) {
    return openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int DosOpenExistingForAppend(int folder, const char* name, uint64_t& size) {
    // O_NONBLOCK: a FIFO of that name does not hold the open.
    const int handle =
        openat(folder, name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return -1;
    struct stat status;
    if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(handle, F_SETFL, O_APPEND) != 0) {
        close(handle);
        errno = EINVAL;
        return -1;
    }
    size = static_cast<uint64_t>(status.st_size);
    return handle;
}

bool DosRenameNew(int folder, const char* from, const char* to) {
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // linkat never follows from, and fails on any to that exists.
    if (linkat(folder, from, folder, to, 0) != 0) return false;
    unlinkat(folder, from, 0);
    return true;
}

bool DosRemove(int folder, const char* name) {
    return unlinkat(folder, name, 0) == 0;
}

bool DosSetFileTime(int handle, int64_t seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return futimens(handle, times) == 0;
}

DosDate DosGetDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace pc
