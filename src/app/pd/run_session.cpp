// The session of the packet-driver build: the stack is polled every turn, and a turn that found
// no key and no data sleeps until a key, a frame or the stack's next timer.
#include <cctype>
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "app/config.h"
#include "app/dotted_quad.h"
#include "app/pd/session.h"
#include "app/session_loop.h"
#include "app/startup.h"
#include "app/telnet.h"
#include "local/keyboard.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wattcp.h"
#include "pc/dos.h"
#include "term/console.h"

const Build kPdBuild = {"Packet Driver", RunSession};

namespace {

constexpr uint16_t kTelnetPort = 23;

uint8_t KeyBuffer[kKeyBufferSize];
uint8_t ReceiveBuffer[kReceiveBufferSize];
int16_t ConnectionStatus = 0;

int SockDelay() {
    return wattcp::stackSettings.sockDelay;
}

// The orderly end: close, wait for it, and report.
int CloseAndReport() {
    CloseConnection(connection);
    WaitClosed(connection, SockDelay(), &ConnectionStatus);
    return EndReport(ConnectionStatus);
}

// The connected loop, until the connection is gone or the user leaves; the session's result.
int Converse() {
    for (;;) {
        if (!PollConnection(connection)) return CloseAndReport();
        const int16_t typed = TranslateKeys(KeyBuffer, kKeyLimit);
        if (typed < 0) {
            ReportUserLeft();
            AbortConnection(connection);
            return EndReport(ConnectionStatus);
        }
        if (typed > 0) SendTypedBytes(KeyBuffer, typed);  // a lost connection shows at the poll
        const int received = ReadAvailable(connection, ReceiveBuffer, kReceiveBufferSize);
        ScanReceivedBlock(ReceiveBuffer, received);  // a stopped scan just ends the turn
        if (typed == 0 && received == 0) wattcp::StackWait(-1);
    }
}

}  // namespace

int RunSession(const char* hostText, uint16_t port) {
    pc::DosIgnoreBreak();
    ConnectionStatus = 0;
    char name[kHostTextSize];
    std::snprintf(name, sizeof name, "%s", hostText);
    uint32_t address;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) {
        address = ParseDottedQuad(name);
    } else {
        address = ResolveHost(name);
        if (address == 0) {
            ConPutLine(("Can't resolve host: " + std::string(name)).c_str());
            return 0;
        }
    }
    if (!OpenConnection(connection, 0, address, port)) {
        ConPutLine("Can't create socket.");
        return 0;
    }
    SetRawMode(connection);
    if (WaitEstablished(connection, SockDelay(), &ConnectionStatus) != 0) {
        return EndReport(ConnectionStatus);
    }
    appState.IacState = 0;
    if (port == kTelnetPort && !TelnetOpenNegotiation()) return CloseAndReport();
    return Converse();
}
