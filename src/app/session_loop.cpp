#include "app/session_loop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "app/session_config.h"
#include "app/telnet.h"
#include "local/file_send.h"
#include "local/keyboard.h"
#include "local/zmodem_transfer.h"
#include "net/outgoing.h"
#include "pc/dos.h"
#include "term/actions.h"
#include "term/console.h"
#include "term/interpreter.h"

namespace {

using telnet::kDont;
using telnet::kIac;
using telnet::kSb;
using telnet::kSe;
using telnet::kSubnegMax;
using Phase = TelnetReceive::Phase;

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

// Keeps a byte of the sub-negotiation being received while there is room; one that runs out
// of room is past the bound and is dropped whole at its end.
void KeepSubnegByte(TelnetReceive& r, uint8_t b) {
    if (r.kept < static_cast<int>(r.bytes.size())) r.bytes[r.kept++] = b;
}

void StartSubneg(TelnetReceive& r, uint8_t option) {
    r.phase = Phase::kSubneg;
    r.option = option;
    r.taken = 0;
    r.kept = 0;
}

// A byte inside a sub-negotiation. Only IAC SE ends it, so a long one is skipped to its end
// and none of its bytes is shown. 0 when it ended and its answer failed.
int TakeSubnegByte(TelnetReceive& r, uint8_t b) {
    if (r.taken <= kSubnegMax) ++r.taken;
    if (r.phase == Phase::kSubneg) {
        if (b == kIac) {
            r.phase = Phase::kSubnegIac;
        } else {
            KeepSubnegByte(r, b);
        }
        return 1;
    }
    if (b == kSe) {
        r.phase = Phase::kData;
        if (r.taken > kSubnegMax) return 1;
        return TelnetHandleSubnegotiation(r.option, r.bytes.data(), r.kept);
    }
    // IAC IAC is a byte 255 of it; an IAC before any other byte does not end it, and both stay.
    if (b != kIac) KeepSubnegByte(r, kIac);
    KeepSubnegByte(r, b);
    r.phase = Phase::kSubneg;
    return 1;
}

// The data from p up to the next IAC, handed on in one piece: where the scan goes on, past
// the IAC if there is one.
const uint8_t* TakeData(const uint8_t* p, const uint8_t* end) {
    const void* iac = std::memchr(p, kIac, static_cast<size_t>(end - p));
    const uint8_t* const dataEnd = iac ? static_cast<const uint8_t*>(iac) : end;
    if (dataEnd > p) ReceiveData(p, static_cast<size_t>(dataEnd - p));
    if (dataEnd == end) return end;
    appState.IacState.phase = Phase::kCommand;
    return dataEnd + 1;
}

// A received byte after an IAC, through the recogniser. 0 when it completed a command whose
// answer failed; the recogniser is then back in data.
int RecogniseCommandByte(uint8_t b) {
    TelnetReceive& r = appState.IacState;
    switch (r.phase) {
        case Phase::kCommand:
            r.phase = Phase::kData;
            if (b == kIac) {
                ReceiveData(&kIac, 1);  // an escaped data byte
            } else if (b >= kSb && b <= kDont) {
                r.command = b;
                r.phase = Phase::kOption;
            }  // any other command (GA, NOP, ...) stands alone
            return 1;
        case Phase::kOption:
            if (r.command == kSb) {
                StartSubneg(r, b);
                return 1;
            }
            r.phase = Phase::kData;
            return TelnetHandleCommand(r.command, b);
        default:
            return TakeSubnegByte(r, b);
    }
}

uint8_t KeyBuffer[kKeyBufferSize];

// Reads what has arrived, at most a receive buffer's worth, and passes it through the IAC
// recogniser: the count read (0 when nothing was there).
int ReceiveBlock() {
    const int received = ReadAvailable(connection, ReceiveBuffer, kReceiveBufferSize);
    ScanReceivedBlock(ReceiveBuffer, received);  // a failed answer shows at the next poll
    return received;
}

// While a file send or a ZMODEM session runs, the keys wait for it (it takes Esc and the leave
// key itself).
bool LocalCommandHoldsLoop() {
    return FileSendRunning() || TransferHoldsLoop();
}

// The shorter of two waits, -1 being none.
int Sooner(int a, int b) {
    if (a < 0 || b < 0) return std::max(a, b);
    return std::min(a, b);
}

// The end's messages go below the session's text on the normal screen, also when the host
// left its alternate screen shown.
void PutCrLfTwice() {
    LeaveAlternateScreen();
    for (int i = 0; i < 2; ++i) {
        ConPutChar(kCr);
        ConPutChar(kLf);
    }
}

}  // namespace

int ScanReceivedBlock(const uint8_t* block, int length) {
    const uint8_t* p = block;
    const uint8_t* const end = block + length;
    while (p < end) {
        if (appState.IacState.phase == Phase::kData) {
            p = TakeData(p, end);
        } else if (!RecogniseCommandByte(*p++)) {
            return 0;
        }
    }
    return 1;
}

Turn SessionTurn(bool receive) {
    Turn turn;
    ShowDueText();
    int typed = 0;
    if (!LocalCommandHoldsLoop()) {
        typed = TranslateKeys(KeyBuffer, kKeyLimit);
        if (typed < 0) {
            turn.left = true;
            return turn;
        }
        if (typed > 0) turn.sendFailed = !SendTypedBytes(KeyBuffer, typed);
    }
    const int received = receive ? ReceiveBlock() : 0;
    const uint64_t now = pc::DosMilliseconds();
    int waitMs = DueTextWaitMs();
    if (FileSendRunning()) waitMs = Sooner(waitMs, StepFileSend(now));
    waitMs = Sooner(waitMs, StepTransfer(now));
    // A leave key taken by a step ends the session now; keys left waiting when the command
    // ended are read at once.
    turn.left = LeaveRequested();
    if (typed > 0 || received > 0 || (!LocalCommandHoldsLoop() && KeyAvailable())) waitMs = 0;
    turn.waitMs = waitMs;
    return turn;
}

void EndLocalCommands() {
    EndFileSend();
    EndTransfer();
}

bool SendTypedBytes(const uint8_t* bytes, int count) {
    std::vector<uint8_t> sent;
    sent.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (appState.LocalEcho) TermEchoBytes(&bytes[i], 1);
        if (LineFilterSends(bytes, count, i)) sent.push_back(bytes[i]);
    }
    return sent.empty() || WriteData(connection, sent.data(), static_cast<int>(sent.size())) != 0;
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
