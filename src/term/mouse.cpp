#include "term/mouse.h"

#include <algorithm>

#include "pc/dos.h"
#include "term/console.h"
#include "term/term_link.h"
#include "term/terminal_state.h"

namespace {

constexpr int kX10 = 9;
constexpr int kNormal = 1000;
constexpr int kButtonEvent = 1002;
constexpr int kAnyEvent = 1003;
constexpr int kSgrForm = 1006;

// The parts of an event's code (tty::MouseEvent).
constexpr uint8_t kButtonBits = 0x03;
constexpr uint8_t kNoButton = 3;
constexpr uint8_t kModifierBits = 4 | 8 | 16;
constexpr uint8_t kMotion = 32;
// The old form: each value plus 32 in one byte, so values reach 223.
constexpr int kOldFormOffset = 32;
constexpr int kOldFormMax = 255 - kOldFormOffset;

void SetTracking(int mode) {
    if (termState.MouseTracking == mode) return;
    termState.MouseTracking = static_cast<uint16_t>(mode);
    pc::DosSetMouseReports(mode);
}

// Whether the host's mode reports the event: X10 only presses, 1000 presses and releases (the
// wheel is pressed), 1002 also motion while a button is held, 1003 all motion.
bool Reported(const tty::MouseEvent& event) {
    const int mode = termState.MouseTracking;
    if (mode == 0) return false;
    if (event.code & kMotion) {
        const bool held = (event.code & kButtonBits) != kNoButton;
        return mode == kAnyEvent || (mode == kButtonEvent && held);
    }
    return !(event.release && mode == kX10);
}

std::string SgrForm(uint8_t code, const tty::MouseEvent& event) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(event.column) + ";" +
           std::to_string(event.row) + (event.release ? "m" : "M");
}

// A release says no button in the old form; a position past its reach is held at the last
// it has, as xterm does. A code past its reach (buttons 8 and up with modifiers) has no form.
std::string OldForm(uint8_t code, const tty::MouseEvent& event) {
    if (code > kOldFormMax) return {};
    if (event.release) code = static_cast<uint8_t>((code & ~kButtonBits) | kNoButton);
    auto byte = [](int value) { return static_cast<char>(value + kOldFormOffset); };
    return std::string("\x1b[M") + byte(code) + byte(std::min<int>(event.column, kOldFormMax)) +
           byte(std::min<int>(event.row, kOldFormMax));
}

}  // namespace

void SetMouseModes(const CsiSequence& sequence, bool set) {
    for (int i = 0; i < sequence.count; ++i) {
        if (sequence.irregularParams & (1u << i)) continue;
        const int mode = sequence.params[i];
        if (mode == kX10 || mode == kNormal || mode == kButtonEvent || mode == kAnyEvent) {
            SetTracking(set ? mode : 0);
        } else if (mode == kSgrForm) {
            termState.MouseSgr = set;
        }
    }
}

void ResetMouseModes() {
    SetTracking(0);
    termState.MouseSgr = 0;
}

std::string MouseReportForHost(uint32_t packedEvent) {
    const tty::MouseEvent event = tty::UnpackMouseEvent(packedEvent);
    if (!Reported(event) || event.row > *termLink.lastRow || event.column > *termLink.columns)
        return {};
    const uint8_t code = termState.MouseTracking == kX10
                             ? static_cast<uint8_t>(event.code & ~kModifierBits)
                             : event.code;
    return termState.MouseSgr ? SgrForm(code, event) : OldForm(code, event);
}
