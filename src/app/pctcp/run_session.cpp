// The session of the PC/TCP build: one blocking connect, then a loop that reads only after the
// kernel reports pending data, and every end an orderly close followed by the end report.
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "app/config.h"
#include "app/pctcp/session.h"
#include "app/session_loop.h"
#include "app/startup.h"
#include "app/telnet.h"
#include "local/zmodem_transfer.h"
#include "net/outgoing.h"
#include "net/pctcp/pctcp.h"
#include "pc/dos.h"
#include "term/console.h"
#include "tunables.h"

const Build kPcTcpBuild = {"PC/TCP", RunSession};

namespace {

constexpr uint16_t kTelnetPort = 23;

// The connected loop; returns when the session ends: the user leaves, a send fails, or a
// receive finds the connection ended. A typed Ctrl-C is a key byte like any other. A turn
// that had nothing to do sleeps until a key, the socket or room to send wakes it, or what the
// turn waits for is due.
void Converse() {
    for (;;) {
        if (!FlushPending(connection)) return;
        const bool pending = ReceivePending(connection);
        const Turn turn = SessionTurn(pending);
        if (turn.left) {
            ReportUserLeft();
            return;
        }
        if (turn.sendFailed) return;
        if (pending) {
            if (!PollConnection(connection)) return;  // the receive found the host's close
        } else if (turn.waitMs != 0) {
            pc::DosWait(turn.waitMs);
        }
    }
}

// A connect that failed: the time-out line when the kernel gave up waiting, then the failure.
void ReportConnectFailure(bool timedOut) {
    if (timedOut) {
        ConPutLine(" >> Time out occurred <<");
        ConPutChar('\r');
        ConPutChar('\n');
    }
    ConPutLine("Can't open connection.");
}

}  // namespace

int ConnectToFirst(const HostAddress* addresses, int count, uint16_t port) {
    bool socketMade = false;
    bool timedOut = false;
    for (int i = 0; i < count; ++i) {
        if (!OpenConnection(connection, 0, addresses[i], port)) continue;
        socketMade = true;
        SetRawMode(connection);
        int16_t status = 0;  // this build keeps no status word; the waits want one
        if (WaitEstablished(connection, 0, &status) == 0) return 1;
        timedOut = connection.timedOut;
        CloseConnection(connection);
    }
    if (socketMade) {
        ReportConnectFailure(timedOut);
    } else {
        ConPutLine("Can't create socket.");
    }
    return 0;
}

int RunSession(const char* hostText, uint16_t port) {
    pc::DosIgnoreBreak();
    DropPending();
    ResetZmodemReceive();
    char name[kHostTextSize];
    std::snprintf(name, sizeof name, "%s", hostText);
    HostAddress addresses[tunables::kMostHostAddresses];
    const int count = ResolveHost(name, addresses, tunables::kMostHostAddresses);
    if (count == 0) {
        ConPutLine(("Can't resolve host: " + std::string(hostText)).c_str());
        return 0;
    }
    if (!ConnectToFirst(addresses, count, port)) return 0;
    appState.IacState = {};
    if (port == kTelnetPort && !TelnetOpenNegotiation()) {
        CloseConnection(connection);
        return 0;
    }
    Converse();
    EndLocalCommands();
    CloseConnection(connection);
    return EndReport(0);
}
