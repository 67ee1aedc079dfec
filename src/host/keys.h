// Host key sequences (xterm and tmux forms, UTF-8 text) to PC keystrokes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Shift flags as the keyboard BIOS reports them (interrupt 16h function 02h).
enum ShiftFlag : uint8_t {
    kShiftRight = 0x01,
    kShiftLeft = 0x02,
    kCtrl = 0x04,
    kAlt = 0x08,
};

struct Keystroke {
    uint16_t key = 0;    // scan code in the high byte, character code in the low byte
    uint8_t flags = 0;   // ShiftFlag bits held with the key
};

class KeyDecoder {
public:
    // How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
    static constexpr int kEscTimeoutMs = 50;

    // Decodes the bytes read from the terminal; appends the keystrokes they complete.
    void Feed(const uint8_t* data, size_t length, std::vector<Keystroke>& out);
    // True while an incomplete sequence waits for more bytes.
    bool Pending() const;
    // Called when kEscTimeoutMs passed without input: the pending bytes become keys.
    void Flush(std::vector<Keystroke>& out);

private:
    uint8_t pending_[32] = {};
    size_t pendingLength_ = 0;
};

}  // namespace host
