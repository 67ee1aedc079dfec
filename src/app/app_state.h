// The top layer's state, in one record, and the links it hands the layers below it.
#pragma once

#include <array>
#include <cstdint>

#include "app/session_config.h"
#include "app/telnet.h"

// What the host last said about one Telnet option, as the command byte (0 before it said
// anything): about its own side (WILL or WONT) and about the client's (DO or DONT).
struct HostWord {
    uint8_t willOrWont = 0;
    uint8_t doOrDont = 0;
};

// The client's recent answers to one Telnet option. A host that answers every answer with a
// new request (the opposite of what it heard, say) drives an exchange that no state can end:
// past tunables::kOptionAnswersPerSecond answers within a second the option gets no more.
struct OptionAnswers {
    uint64_t sinceMs = 0;  // when the second being counted began
    uint8_t count = 0;     // answers within it
    bool stopped = false;  // for the rest of the session: commands about it are taken unanswered
};

// Where the Telnet recogniser of received data stands. Kept from one block to the next, so a
// command or sub-negotiation split anywhere by the stack is taken as if it came whole.
struct TelnetReceive {
    enum class Phase : uint8_t {
        kData,       // bytes are shown
        kCommand,    // after an IAC: a command byte, or IAC for a data byte 255
        kOption,     // after WILL, WONT, DO, DONT or SB: its option byte
        kSubneg,     // inside IAC SB option ... : the sub-negotiation's bytes
        kSubnegIac,  // after an IAC inside it: SE ends it, IAC is a byte 255 of it
    };
    Phase phase = Phase::kData;
    uint8_t command = 0;  // kOption: the command waiting for its option
    uint8_t option = 0;   // the sub-negotiation's option
    int taken = 0;        // its bytes as received so far, counted up to one past the bound
    int kept = 0;         // how many of them `bytes` holds (IAC IAC as one)
    // Room for the longest one taken: all of the bound but its IAC SE.
    std::array<uint8_t, telnet::kSubnegMax - 2> bytes{};
};

struct AppState {
    SessionConfig sessionConfig;  // the settings, filled once at start-up from mivo.cfg
    // 1 at start; while set, sent bytes are also shown on the screen. Only the option
    // negotiation changes it.
    uint16_t LocalEcho = 1;
    // The Telnet recogniser of received data; back to data when a session starts.
    TelnetReceive IacState;
    // The window-size option (NAWS): offered by the client, and agreed by the host (each size
    // change then goes out).
    bool NawsOffered = false;
    bool NawsAgreed = false;
    // Per option, the host's last word on each side. A command that repeats it changes
    // nothing and gets no answer, so no host can keep an exchange going by repeating or
    // mirroring what it hears.
    std::array<HostWord, 256> HostWords{};
    // Per option, the answers of the last second, and whether the option was given up on.
    std::array<OptionAnswers, 256> AnswersGiven{};
    // Which TermType name the next TERMINAL-TYPE SEND gets (one past the last: the last again).
    uint8_t TermTypeTurn = 0;

    // As at program start: the settings all zero, LocalEcho on, no Telnet command pending,
    // nothing negotiated.
    void Reset();
};

extern AppState appState;

// Hands the terminal and the keyboard translation the settings they read and the calls they
// make upward (the status reports to the host, the session log, which keys leave).
void LinkLowerLayers();
