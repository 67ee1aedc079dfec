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

// Another machine that claims our address: its Ethernet address on the prompt line, once.
void ReportAddressConflict() {
    uint8_t mac[6];
    if (!wattcp::TakeAddressConflict(mac)) return;
    char text[64];
    std::snprintf(text, sizeof text, "IP address conflict with %02x:%02x:%02x:%02x:%02x:%02x",
                  mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    ShowNotice(text, pc::DosMilliseconds());
}

// The connected loop, until the connection is gone or the user leaves; the session's result.
// A lost connection found by a send shows at the next poll. A turn that had nothing to do
// sleeps until a key, a frame or the stack's next timer, or what the turn waits for is due.
int Converse() {
    for (;;) {
        if (!PollConnection(connection)) {
            EndLocalCommands();
            return CloseAndReport();
        }
        FlushPending(connection);
        ReportAddressConflict();
        const Turn turn = SessionTurn(true);
        if (turn.left) {
            EndLocalCommands();
            ReportUserLeft();
            AbortConnection(connection);
            return EndReport(ConnectionStatus);
        }
        if (turn.waitMs != 0) wattcp::StackWait(turn.waitMs);
    }
}

}  // namespace

int RunSession(const char* hostText, uint16_t port) {
    pc::DosIgnoreBreak();
    ConnectionStatus = 0;
    DropPending();
    ResetZmodemReceive();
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
