#include "pc/hosting.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

#include "host/keys.h"
#include "host/renderer.h"
#include "host/tty.h"
#include "host/wait.h"
#include "pc/console_output.h"
#include "pc/dos.h"
#include "pc/hosting_mode.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "tunables.h"

namespace pc {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrameInterval = std::chrono::milliseconds(tunables::kFrameIntervalMs);
constexpr int kTerminalFd = STDIN_FILENO;

struct Hosting {
    HostingMode mode = HostingMode::kHeadless;
    host::Renderer renderer;
    host::KeyDecoder decoder;
    std::vector<host::Keystroke> keys;
    uint64_t drawnChanges = ~uint64_t{0};
    uint64_t drawnBells = 0;
    Clock::time_point lastDraw{};
    Clock::time_point lastInput{};
};

Hosting hosting;
void (*breakHandler)() = nullptr;  // interrupt 23h

void QueueKeys() {
    for (const host::Keystroke& k : hosting.keys) PushKey(k.key, k.flags, k.scalar);
    hosting.keys.clear();
}

// Reads what the terminal has typed, if anything, without blocking.
void ReadTerminal() {
    pollfd p{kTerminalFd, POLLIN, 0};
    if (!KeyBufferHasRoom() || poll(&p, 1, 0) <= 0) return;
    uint8_t bytes[256];
    const ssize_t n = read(kTerminalFd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) DosExit(1);  // the terminal hung up: leave as on SIGHUP
    hosting.lastInput = Clock::now();
    hosting.decoder.Feed(bytes, static_cast<size_t>(n), hosting.keys);
    QueueKeys();
}

int EscapeWaitLeftMs() {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hosting.lastInput);
    const auto left = tunables::kEscGapMs - waited.count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A lone ESC that nothing followed in time is the Esc key.
void FlushStaleEscape() {
    if (!hosting.decoder.Pending() || EscapeWaitLeftMs() > 0) return;
    hosting.decoder.Flush(hosting.keys);
    QueueKeys();
}

}  // namespace

void DosSetBreakHandler(void (*handler)()) {
    breakHandler = handler;
}

void DosCheckTermination() {
    const int signal = host::PendingTerminationSignal();
    if (signal == 0) return;
    if (signal == SIGINT && breakHandler) breakHandler();
    DosExit(1);
}

void DosFlushConsole() {
    DrawScreen();
}

void SetHostingMode(HostingMode mode) {
    hosting = Hosting{};
    hosting.mode = mode;
}

HostingMode CurrentHostingMode() {
    return hosting.mode;
}

bool OnTerminal() {
    return hosting.mode == HostingMode::kTerminal;
}

void DrawScreen() {
    if (!OnTerminal()) return;
    if (screen.changes == hosting.drawnChanges && screen.bells == hosting.drawnBells) return;
    std::string bytes = hosting.renderer.Render(CurrentFrame());
    if (screen.bells != hosting.drawnBells) bytes += '\a';
    host::TerminalWrite(bytes);
    hosting.drawnChanges = screen.changes;
    hosting.drawnBells = screen.bells;
    hosting.lastDraw = Clock::now();
}

void PumpTerminal() {
    if (!OnTerminal()) return;
    DosCheckTermination();
    ReadTerminal();
    FlushStaleEscape();
    if (Clock::now() - hosting.lastDraw >= kFrameInterval) DrawScreen();
}

void WaitForTerminal(int timeoutMs, host::WaitFor what) {
    DrawScreen();
    if (hosting.decoder.Pending()) {
        const int left = EscapeWaitLeftMs();
        if (timeoutMs < 0 || left < timeoutMs) timeoutMs = left;
    }
    const host::WaitResult result = host::WaitForInput(kTerminalFd, timeoutMs, what);
    DosCheckTermination();
    if (result.terminal) ReadTerminal();
    FlushStaleEscape();
}

void InvalidateScreen() {
    hosting.renderer.Invalidate();
    hosting.drawnChanges = ~uint64_t{0};
}

void MirrorConsoleByte(uint8_t byte) {
    if (hosting.mode == HostingMode::kRedirected) std::fputc(byte, stdout);
}

}  // namespace pc
