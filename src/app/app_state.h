// The top layer's state, in one record, and the links it hands the layers below it.
#pragma once

#include <cstdint>

#include "app/session_config.h"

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

    // As at program start: the settings all zero, LocalEcho on, no IAC pending.
    void Reset();
};

extern AppState appState;

// Hands the terminal and the keyboard translation the settings they read and the calls they
// make upward (the status reports to the host, the session log).
void LinkLowerLayers();
