// The session of the packet-driver build: the stack is polled every turn, and a turn that found
// no key and no data sleeps until a key, a frame or the stack's next timer.
#include <cctype>
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "app/config.h"
#include "app/dotted_quad.h"
#include "app/ipv6_text.h"
#include "app/pd/session.h"
#include "app/session_loop.h"
#include "app/startup.h"
#include "app/telnet.h"
#include "local/keyboard.h"
#include "local/local_link.h"
#include "local/zmodem_transfer.h"
#include "net/outgoing.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wattcp.h"
#include "pc/dos.h"
#include "term/console.h"

const Build kPdBuild = {"Packet Driver", RunSession,
                        "  3  the configuration through BOOTP failed, or the network start was\n"
                        "     broken off with Ctrl+C\n"};

namespace {

constexpr uint16_t kTelnetPort = 23;

uint8_t KeyBuffer[kKeyBufferSize];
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

// A turn without keys, for a local command that waits for room to send or for the host: the
// queue handed on, a received block shown, and when nothing arrived a sleep of at most waitMs;
// with waitMs -1 only while bytes still wait (the stack took them all: the sender goes on at
// once). 0 once the connection is gone.
int ServeConnection(int waitMs) {
    if (!PollConnection(connection)) return 0;
    FlushPending(connection);
    if (ReceiveBlock() == 0 && (waitMs >= 0 || SendPending() > 0)) wattcp::StackWait(waitMs);
    return 1;
}

// The connected loop, until the connection is gone or the user leaves; the session's result.
// A lost connection found by a send shows at the next poll.
int Converse() {
    for (;;) {
        if (!PollConnection(connection)) return CloseAndReport();
        FlushPending(connection);
        ShowDueText();
        const int16_t typed = TranslateKeys(KeyBuffer, kKeyLimit);
        if (typed < 0) {
            ReportUserLeft();
            AbortConnection(connection);
            return EndReport(ConnectionStatus);
        }
        if (typed > 0) SendTypedBytes(KeyBuffer, typed);
        const int received = ReceiveBlock();
        if (typed == 0 && received == 0) wattcp::StackWait(DueTextWaitMs());
    }
}

}  // namespace

int RunSession(const char* hostText, uint16_t port) {
    pc::DosIgnoreBreak();
    ConnectionStatus = 0;
    DropPending();
    ResetZmodemReceive();
    localLink.serveConnection = ServeConnection;
    char name[kHostTextSize];
    std::snprintf(name, sizeof name, "%s", hostText);
    if (IsIpv6Address(name)) {  // before the digit test: 2001:db8::1 is no dotted quad
        ConPutLine(("IPv6 addresses are not supported by mivo-pd: " + std::string(name)).c_str());
        return 0;
    }
    HostAddress address;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) {
        address = Ipv4Address(ParseDottedQuad(name));
    } else if (ResolveHost(name, &address, 1) == 0) {
        ConPutLine(("Can't resolve host: " + std::string(name)).c_str());
        return 0;
    }
    if (!OpenConnection(connection, 0, address, port)) {
        ConPutLine("Can't create socket.");
        return 0;
    }
    SetRawMode(connection);
    if (WaitEstablished(connection, SockDelay(), &ConnectionStatus) != 0) {
        return EndReport(ConnectionStatus);
    }
    appState.IacState = {};
    if (port == kTelnetPort && !TelnetOpenNegotiation()) return CloseAndReport();
    return Converse();
}
