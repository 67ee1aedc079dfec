#include "pc/keyboard.h"

#include <algorithm>
#include <cstddef>
#include <deque>

#include "pc/dos.h"
#include "pc/hosting.h"
#include "tunables.h"

namespace pc {

namespace {

struct Keystroke {
    uint16_t key;
    uint8_t flags;
    uint32_t scalar;
};

constexpr std::size_t kCapacity = tunables::kKeyboardBufferCapacity;

std::deque<Keystroke> buffer;
uint8_t lastFlags = 0;
uint32_t lastScalar = 0;
KeyWaitHook waitHook = nullptr;

}  // namespace

bool PushKey(uint16_t key, uint8_t shiftFlags, uint32_t scalar) {
    if (buffer.size() >= kCapacity) return false;
    buffer.push_back(Keystroke{key, shiftFlags, scalar});
    return true;
}

void ClearKeys() {
    buffer.clear();
    lastFlags = 0;
    lastScalar = 0;
}

int KeysWaiting() {
    return static_cast<int>(buffer.size());
}

bool KeyBufferHasRoom() {
    return buffer.size() < kCapacity;
}

bool BiosKeyAvailable() {
    if (buffer.empty()) PumpTerminal();
    return !buffer.empty();
}

uint16_t BiosKeyRead() {
    // A wait can end without a key, for example when the terminal only had room for queued output,
    // so the buffer is tested again each time.
    while (buffer.empty()) {
        DosCallIdleHandler();
        if (OnTerminal()) {
            WaitForTerminal(-1, tty::WaitFor::kTerminalOnly);  // data from the host waits
        } else {
            if (waitHook) waitHook();
            if (buffer.empty()) return 0;
        }
    }
    const Keystroke k = buffer.front();
    buffer.pop_front();
    lastFlags = k.flags;
    lastScalar = k.scalar;
    return k.key;
}

uint8_t BiosShiftFlags() {
    return lastFlags;
}

uint32_t BiosKeyScalar() {
    return lastScalar;
}

namespace {

template <typename Matches>
bool TakeFirst(Matches matches) {
    PumpTerminal();
    const auto found = std::find_if(buffer.begin(), buffer.end(),
                                    [&matches](const Keystroke& k) { return matches(k.key); });
    if (found == buffer.end()) return false;
    buffer.erase(found);
    return true;
}

}  // namespace

bool TakeKey(uint16_t key) {
    return TakeFirst([key](uint16_t waiting) { return waiting == key; });
}

bool TakeKey(bool (*matches)(uint16_t key)) {
    return TakeFirst(matches);
}

bool BreakKeyWaiting() {
    constexpr uint16_t kCtrlBreak = 0x0000;
    constexpr uint8_t kCtrlC = 0x03;
    PumpTerminal();
    for (const Keystroke& k : buffer) {
        // Ctrl+C counts by its low byte whatever the high one, so 2E03h matches; Ctrl+Break needs
        // the whole word zero, so 3B00h does not.
        if (k.key == kCtrlBreak || (k.key & 0xFF) == kCtrlC) return true;
    }
    return false;
}

void SetKeyWaitHook(KeyWaitHook hook) {
    waitHook = hook;
}

}  // namespace pc
