#include "app/telnet.h"

#include <cstring>

#include "app/app_state.h"
#include "app/session_config.h"
#include "net/outgoing.h"
#include "term/console.h"

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kOptEcho = 1;
constexpr uint8_t kOptSuppressGoAhead = 3;
constexpr uint8_t kOptDataEntryTerminal = 20;
constexpr uint8_t kOptTerminalType = 24;
constexpr uint8_t kOptWindowSize = 31;  // NAWS, RFC 1073

constexpr uint8_t kTermTypeIs = 0;
constexpr uint8_t kTermTypeSend = 1;

// A TERMINAL-TYPE sub-negotiation is at most 41 bytes (after the option, up to IAC SE); the
// reply (IS, a name of at most 30 characters, IAC SE) is built in the same place.
constexpr int kSubnegMax = 41;
constexpr size_t kTermTypeMax = 30;
uint8_t SubnegBuffer[42];

// Takes the next byte of the block; false when the block holds no more.
bool TakeByte(const uint8_t*& pos, int& remaining) {
    if (remaining <= 1) return false;
    ++pos;
    --remaining;
    return true;
}

// After IAC SB TERMINAL-TYPE: collects up to IAC SE and answers a SEND.
int ReadTerminalTypeSubneg(const uint8_t*& pos, int& remaining) {
    int taken = 0;
    for (;;) {
        if (taken == kSubnegMax || !TakeByte(pos, remaining)) return 0;
        SubnegBuffer[taken++] = *pos;
        if (taken >= 2 && SubnegBuffer[taken - 2] == kIac && SubnegBuffer[taken - 1] == kSe) break;
    }
    return SubnegBuffer[0] == kTermTypeSend ? TelnetSendTerminalType() : 1;
}

int HandleEcho(uint8_t command) {
    switch (command) {
        case kWill:
            if (!appState.LocalEcho) return 1;
            appState.LocalEcho = 0;  // cleared first: stays clear even if the answer fails
            return TelnetSendCommand(kDo, kOptEcho);
        case kWont:
            if (appState.LocalEcho) return 1;
            if (!TelnetSendCommand(kDont, kOptEcho)) return 0;
            appState.LocalEcho = 1;
            return 1;
        case kDo:
            if (!TelnetSendCommand(kWont, kOptEcho) || !TelnetSendCommand(kDo, kOptEcho)) return 0;
            appState.LocalEcho = 0;
            return 1;
        case kDont:
            if (!TelnetSendCommand(kWont, kOptEcho)) return 0;
            appState.LocalEcho = 0;
            return 1;
        default:
            return 1;
    }
}

int HandleSuppressGoAhead(uint8_t command) {
    if (command == kWill && appState.LocalEcho) {
        return TelnetSendCommand(kDo, kOptSuppressGoAhead) && TelnetSendCommand(kDo, kOptEcho);
    }
    if (command == kWont && !appState.LocalEcho) {
        if (!TelnetSendCommand(kDont, kOptSuppressGoAhead)) return 0;
        appState.LocalEcho = 1;
    }
    return 1;
}

// NAWS, while WindowSize is on. The client offers it; a DO (also the host's own request) is
// agreed and answered with the size, a DONT refused. A DO while agreed is a repeat, which
// never gets here.
int HandleWindowSize(uint8_t command) {
    switch (command) {
        case kDo:
            if (!appState.NawsOffered && !TelnetSendCommand(kWill, kOptWindowSize)) return 0;
            appState.NawsOffered = true;
            appState.NawsAgreed = true;
            return TelnetSendWindowSize();
        case kDont:
            appState.NawsOffered = false;
            appState.NawsAgreed = false;
            return TelnetSendCommand(kWont, kOptWindowSize);
        case kWill:
            return TelnetSendCommand(kDont, kOptWindowSize);
        default:
            return 1;
    }
}

// Appends a byte of a sub-negotiation's data, IAC doubled.
void AppendEscaped(uint8_t* bytes, int& length, uint8_t byte) {
    bytes[length++] = byte;
    if (byte == kIac) bytes[length++] = kIac;
}

// Every option but the known ones is refused in both directions.
int HandleOtherOption(uint8_t command, uint8_t option) {
    switch (command) {
        case kWill:
            return TelnetSendCommand(kDont, option);
        case kDo:
            return TelnetSendCommand(kWont, option) && TelnetSendCommand(kDont, option);
        case kDont:
            return TelnetSendCommand(kWont, option);
        default:
            return 1;
    }
}

// Whether an option command repeats the host's last word about that side of the option (a
// request that changes nothing); records the word otherwise. The client's own commands do not
// count: what the host says again after an answer is still a repeat, so a host that mirrors or
// acknowledges every answer gets none the second time.
bool RepeatsHostWord(uint8_t command, uint8_t option) {
    HostWord& word = appState.HostWords[option];
    uint8_t& last = command == kWill || command == kWont ? word.willOrWont : word.doOrDont;
    if (last == command) return true;
    last = command;
    return false;
}

}  // namespace

int TelnetSendCommand(uint8_t command, uint8_t option) {
    const uint8_t bytes[3] = {kIac, command, option};
    return WriteAll(connection, bytes, 3) != 0 ? 1 : 0;
}

int TelnetOpenNegotiation() {
    static constexpr uint8_t kOpening[][2] = {
        {kWill, kOptTerminalType}, {kDo, kOptDataEntryTerminal}, {kWont, kOptEcho},
        {kDo, kOptEcho},           {kWill, kOptWindowSize},
    };
    const int count = appState.sessionConfig.WindowSize ? 5 : 4;
    for (int i = 0; i < count; ++i) {
        if (!TelnetSendCommand(kOpening[i][0], kOpening[i][1])) {
            ConPutLine("Error: Failed IAC negotiation.");
            return 0;
        }
    }
    appState.NawsOffered = count == 5;
    return 1;
}

int TelnetHandleCommand(const uint8_t*& pos, int& remaining) {
    const uint8_t command = *pos;
    if (command < kSb || command == kIac) return 1;  // a command of its own (GA, NOP, ...)
    if (!TakeByte(pos, remaining)) return 0;
    const uint8_t option = *pos;
    if (command != kSb && RepeatsHostWord(command, option)) return 1;
    switch (option) {
        case kOptEcho:
            return HandleEcho(command);
        case kOptSuppressGoAhead:
            return HandleSuppressGoAhead(command);
        case kOptTerminalType:
            if (command == kDo) return TelnetSendCommand(kWill, kOptTerminalType);
            if (command == kSb) return ReadTerminalTypeSubneg(pos, remaining);
            return 1;
        default:
            if (option == kOptWindowSize && appState.sessionConfig.WindowSize) {
                return HandleWindowSize(command);
            }
            // A sub-negotiation of an unknown option takes only the option byte.
            return command == kSb ? 1 : HandleOtherOption(command, option);
    }
}

int TelnetSendTerminalType() {
    const char* name = appState.sessionConfig.TermType;
    const void* end = std::memchr(name, 0, kTermTypeMax);
    const size_t length = end ? static_cast<const char*>(end) - name : kTermTypeMax;
    SubnegBuffer[0] = kTermTypeIs;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        SubnegBuffer[1 + i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    SubnegBuffer[length + 1] = kIac;
    SubnegBuffer[length + 2] = kSe;
    // A report of state: left out, not queued, while a host that does not read holds up the
    // queue (the connection is still there).
    if (SendRoom() < static_cast<int>(length) + 6) return 1;
    if (!TelnetSendCommand(kSb, kOptTerminalType)) return 0;
    return WriteAll(connection, SubnegBuffer, static_cast<int>(length) + 3) != 0 ? 1 : 0;
}

int TelnetSendWindowSize() {
    const SessionConfig& config = appState.sessionConfig;
    uint8_t bytes[3 + 8 + 2];
    int length = 0;
    bytes[length++] = kIac;
    bytes[length++] = kSb;
    bytes[length++] = kOptWindowSize;
    for (const uint16_t value : {config.Columns, config.LastRow}) {
        AppendEscaped(bytes, length, static_cast<uint8_t>(value >> 8));
        AppendEscaped(bytes, length, static_cast<uint8_t>(value & 0xFF));
    }
    bytes[length++] = kIac;
    bytes[length++] = kSe;
    return WriteAll(connection, bytes, length) != 0 ? 1 : 0;
}
