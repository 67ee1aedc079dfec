#include "app/telnet.h"

#include <algorithm>
#include <cstring>

#include "app/app_state.h"
#include "app/session_config.h"
#include "net/outgoing.h"
#include "pc/dos.h"
#include "term/console.h"
#include "tunables.h"

namespace {

using telnet::kDo;
using telnet::kDont;
using telnet::kIac;
using telnet::kSb;
using telnet::kSe;
using telnet::kWill;
using telnet::kWont;

constexpr uint8_t kOptEcho = 1;
constexpr uint8_t kOptSuppressGoAhead = 3;
constexpr uint8_t kOptDataEntryTerminal = 20;
constexpr uint8_t kOptTerminalType = 24;
constexpr uint8_t kOptWindowSize = 31;  // NAWS, RFC 1073

constexpr uint8_t kTermTypeIs = 0;
constexpr uint8_t kTermTypeSend = 1;

// A reply is IS, the name with every byte 255 doubled, IAC SE.
constexpr int kTermTypeReplyMax = 1 + 2 * kTermTypeNameLimit + 2;

// The span over which answers to one option are counted.
constexpr uint64_t kAnswerWindowMs = 1000;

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

// Whether another answer about the option may go out: at most kOptionAnswersPerSecond within
// a second, counted from the first of them. The one past that gives the option up for the
// session, so a host that turns every answer into a new request is heard a handful of times.
bool MayAnswer(uint8_t option) {
    OptionAnswers& answers = appState.AnswersGiven[option];
    if (answers.stopped) return false;
    const uint64_t now = pc::DosMilliseconds();
    if (answers.count == 0 || now - answers.sinceMs >= kAnswerWindowMs) {
        answers.sinceMs = now;
        answers.count = 0;
    }
    if (answers.count == tunables::kOptionAnswersPerSecond) {
        answers.stopped = true;
        return false;
    }
    ++answers.count;
    return true;
}

// One of the TermType names as offered on a turn, and the turn after it.
struct OfferedName {
    const char* name;
    size_t length;
    uint8_t nextTurn;
};

// The names go in turn, the last one twice, which tells the host the list has ended; the SEND
// after that starts it again (RFC 1091). A single name is every answer.
OfferedName NameOfTurn(uint8_t turn) {
    const char* const list = appState.sessionConfig.TermType;
    const char* const end = std::find(list, list + sizeof appState.sessionConfig.TermType, '\0');
    const int names = 1 + static_cast<int>(std::count(list, end, ','));
    const char* name = list;
    for (int index = std::min<int>(turn, names - 1); index > 0; --index)
        name = std::find(name, end, ',') + 1;
    const size_t length = std::find(name, end, ',') - name;
    return {name, std::min<size_t>(length, kTermTypeNameLimit),
            static_cast<uint8_t>(turn < names ? turn + 1 : 0)};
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

int TelnetHandleCommand(uint8_t command, uint8_t option) {
    if (RepeatsHostWord(command, option) || !MayAnswer(option)) return 1;
    switch (option) {
        case kOptEcho:
            return HandleEcho(command);
        case kOptSuppressGoAhead:
            return HandleSuppressGoAhead(command);
        case kOptTerminalType:
            return command == kDo ? TelnetSendCommand(kWill, kOptTerminalType) : 1;
        default:
            if (option == kOptWindowSize && appState.sessionConfig.WindowSize) {
                return HandleWindowSize(command);
            }
            return HandleOtherOption(command, option);
    }
}

int TelnetHandleSubnegotiation(uint8_t option, const uint8_t* bytes, int length) {
    if (option == kOptTerminalType && length > 0 && bytes[0] == kTermTypeSend) {
        return TelnetSendTerminalType();
    }
    return 1;
}

int TelnetSendTerminalType() {
    const OfferedName offered = NameOfTurn(appState.TermTypeTurn);
    uint8_t reply[kTermTypeReplyMax];
    int length = 0;
    reply[length++] = kTermTypeIs;
    for (size_t i = 0; i < offered.length; ++i) {
        const char c = offered.name[i];
        AppendEscaped(reply, length,
                      static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    reply[length++] = kIac;
    reply[length++] = kSe;
    // A report of state: left out, not queued, while a host that does not read holds up the
    // queue (the connection is still there).
    if (SendRoom() < length + 3) return 1;
    appState.TermTypeTurn = offered.nextTurn;
    if (!TelnetSendCommand(kSb, kOptTerminalType)) return 0;
    return WriteAll(connection, reply, length) != 0 ? 1 : 0;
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
