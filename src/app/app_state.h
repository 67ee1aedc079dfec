// The top layer's state, in one record, and the links it hands the layers below it.
#pragma once

#include <array>
#include <cstdint>

#include "app/session_config.h"

// What the host last said about one Telnet option, as the command byte (0 before it said
// anything): about its own side (WILL or WONT) and about the client's (DO or DONT).
struct HostWord {
    uint8_t willOrWont = 0;
    uint8_t doOrDont = 0;
};

struct AppState {
    SessionConfig sessionConfig;  // the settings, filled once at start-up from mivo.cfg
    // 1 at start; while set, sent bytes are also shown on the screen. Only the option
    // negotiation changes it.
    uint16_t LocalEcho = 1;
    // 255 while the last received byte was an IAC not yet dealt with, else 0. Kept from one
    // block to the next; 0 when a session starts.
    uint8_t IacState;
    // The window-size option (NAWS): offered by the client, and agreed by the host (each size
    // change then goes out).
    bool NawsOffered = false;
    bool NawsAgreed = false;
    // Per option, the host's last word on each side. A command that repeats it changes
    // nothing and gets no answer, so no host can keep an exchange going by repeating or
    // mirroring what it hears.
    std::array<HostWord, 256> HostWords{};

    // As at program start: the settings all zero, LocalEcho on, no IAC pending, nothing
    // negotiated.
    void Reset();
};

extern AppState appState;

// Hands the terminal and the keyboard translation the settings they read and the calls they
// make upward (the status reports to the host, the session log).
void LinkLowerLayers();
