#include "app/session_loop.h"

#include "app/app_state.h"
#include "app/session_config.h"
#include "app/telnet.h"
#include "net/outgoing.h"
#include "term/console.h"
#include "term/interpreter.h"

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';

uint8_t ReceiveBuffer[kReceiveBufferSize];

// The line-end filter: whether bytes[i] of a turn's count bytes goes to the host. It looks
// only inside the turn, so an LF first in the buffer is sent whatever the last turn ended with.
bool LineFilterSends(const uint8_t* bytes, int count, int i) {
    switch (appState.sessionConfig.LineDelimiter) {
        case kDelimCr:
            return !(bytes[i] == kLf && i > 0 && bytes[i - 1] == kCr);
        case kDelimLf:
            return !(bytes[i] == kCr && i < count - 1 && bytes[i + 1] == kLf);
        default:
            return true;
    }
}

void PutCrLfTwice() {
    for (int i = 0; i < 2; ++i) {
        ConPutChar(kCr);
        ConPutChar(kLf);
    }
}

}  // namespace

int ScanReceivedBlock(const uint8_t* block, int length) {
    const uint8_t* pos = block;
    for (int remaining = length; remaining > 0; ++pos, --remaining) {
        const uint8_t b = *pos;
        if (appState.IacState == 0) {
            if (b == kIac) {
                appState.IacState = kIac;
            } else {
                TermPutByte(b);
            }
        } else if (b == kIac) {
            appState.IacState = 0;
            TermPutByte(kIac);  // an escaped data byte
        } else {
            // The handler leaves pos on the last byte it took; the loop steps past it.
            if (!TelnetHandleCommand(pos, remaining)) return 0;
            appState.IacState = 0;
        }
    }
    return 1;
}

int ReceiveBlock() {
    const int received = ReadAvailable(connection, ReceiveBuffer, kReceiveBufferSize);
    ScanReceivedBlock(ReceiveBuffer, received);  // a stopped scan just ends the block
    return received;
}

bool SendTypedBytes(const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        if (appState.LocalEcho) TermPutByte(bytes[i]);
        if (!LineFilterSends(bytes, count, i)) continue;
        if (WriteData(connection, &bytes[i], 1) == 0) return false;
    }
    return true;
}

void ReportUserLeft() {
    PutCrLfTwice();
    ConPutLine(" *** Session aborted by user ***");
}

int EndReport(int16_t connectionStatus) {
    PutCrLfTwice();
    const bool timedOut = connectionStatus == -1;
    ConPutLine(timedOut ? " >> Time out occurred <<" : " << Connection refused >>");
    ConPutChar(kCr);
    ConPutChar(kLf);
    return timedOut ? 0 : 1;
}
