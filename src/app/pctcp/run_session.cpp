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
#include "local/keyboard.h"
#include "local/local_link.h"
#include "local/zmodem_transfer.h"
#include "net/outgoing.h"
#include "net/pctcp/pctcp.h"
#include "pc/dos.h"
#include "term/console.h"
#include "tunables.h"

const Build kPcTcpBuild = {"PC/TCP", RunSession};

namespace {

constexpr uint16_t kTelnetPort = 23;

uint8_t KeyBuffer[kKeyBufferSize];

// A turn without keys, for a local command that waits for room to send or for the host: the
// queue handed on, a received block shown, or a sleep until a key, data or room comes, of at
// most waitMs; with waitMs -1 only while bytes still wait for room (the socket took them all:
// the sender goes on at once). 0 once the connection is gone.
int ServeConnection(int waitMs) {
    if (!FlushPending(connection)) return 0;
    if (ReceivePending(connection)) {
        ReceiveBlock();
    } else if (waitMs >= 0 || SendPending() > 0) {
        pc::DosWait(waitMs);
    }
    return PollConnection(connection);
}

// The connected loop; returns when the session ends: the user leaves, a send fails, or a
// receive finds the connection ended. A typed Ctrl-C is a key byte like any other.
void Converse() {
    for (;;) {
        if (!FlushPending(connection)) return;
        ShowDueText();
        const int16_t typed = TranslateKeys(KeyBuffer, kKeyLimit);
        if (typed < 0) {
            ReportUserLeft();
            return;
        }
        if (typed > 0 && !SendTypedBytes(KeyBuffer, typed)) return;
        if (!ReceivePending(connection)) {
            // Nothing to do: sleep until a key, the socket or room to send wakes us, or text
            // held as a possible transfer's opening or a result line's end is due.
            if (typed == 0) pc::DosIdle(DueTextWaitMs());
            continue;
        }
        ReceiveBlock();
        if (!PollConnection(connection)) return;  // the receive found the host's close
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
    localLink.serveConnection = ServeConnection;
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
    CloseConnection(connection);
    return EndReport(0);
}
