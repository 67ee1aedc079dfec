// The PC's colour bits (blue 1, green 2, red 4) and the ANSI colour numbers (red 1, green 2,
// blue 4) are each other's bit reversal: one mapping serves both ways.
#pragma once

#include <cstdint>

namespace tty {

constexpr uint8_t SwapRedBlue(unsigned colour) {
    return static_cast<uint8_t>((colour & 2) | (colour & 1) << 2 | (colour & 4) >> 2);
}

// The ANSI colour number of the PC colour bits (the low three bits of colour).
constexpr uint8_t AnsiColourOfPc(unsigned colour) {
    return SwapRedBlue(colour & 7);
}

// The PC colour bits of an ANSI colour number 0-7.
constexpr uint8_t PcColourOfAnsi(unsigned colour) {
    return SwapRedBlue(colour & 7);
}

}  // namespace tty
