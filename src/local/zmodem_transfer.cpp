#include "local/zmodem_transfer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "local/file_send.h"
#include "local/local_link.h"
#include "local/prompt.h"
#include "local/transfer_prompts.h"
#include "local/zmodem_session.h"
#include "net/outgoing.h"
#include "pc/dos.h"
#include "term/console.h"
#include "term/interpreter.h"
#include "tunables.h"
#include "zmodem/protocol.h"
#include "zmodem/start_detector.h"

namespace {

zmodem::StartDetector detector;
uint64_t heldSinceMs = 0;
std::unique_ptr<ZmodemSession> session;
// The result line of the last session, or another notice, stays on the prompt line until a key
// or until then; 0 while none is shown.
uint64_t noticeShownUntilMs = 0;
// When the last sessions started, oldest first (0: none): a host that starts more than
// kZmodemStartsPerSecond within a second gets no answer to the next, which shows as text. A
// session that moved a file whole does not count, so that sz of many small files goes on.
uint64_t startsMs[tunables::kZmodemStartsPerSecond] = {};

void ForgetLastStart() {
    std::copy_backward(std::begin(startsMs), std::end(startsMs) - 1, std::end(startsMs));
    startsMs[0] = 0;
}

// The files chosen with the macro keyword before the host's rz was started, and until when
// its ZRINIT may take them.
std::vector<std::string> chosenFiles;
uint64_t chosenUntilMs = 0;

void ShowText(const std::string& text) {
    TermPutBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Whether an opening may start a session now: not while one is still there or a file send
// types into the host, not a receive that the settings refuse, and no more than so many a
// second. A start is counted.
bool MayStart(zmodem::StartDetector::Start start) {
    if (session || FileSendRunning()) return false;
    if (start == zmodem::StartDetector::Start::kReceive &&
        *localLink.zmodemReceive == kZmodemReceiveNo)
        return false;
    const uint64_t now = pc::DosMilliseconds();
    if (startsMs[0] != 0 && now - startsMs[0] < 1000) return false;
    std::copy(std::begin(startsMs) + 1, std::end(startsMs), std::begin(startsMs));
    std::end(startsMs)[-1] = now;
    return true;
}

// A session for the opening, with the files chosen beforehand if it is a send and they are
// still due; it has the prompt line from now on.
void StartSession(zmodem::StartDetector::Start start) {
    const bool receive = start == zmodem::StartDetector::Start::kReceive;
    std::vector<std::string> chosen;
    if (!receive && pc::DosMilliseconds() < chosenUntilMs) chosen = std::move(chosenFiles);
    chosenFiles.clear();
    noticeShownUntilMs = 0;
    session = std::make_unique<ZmodemSession>(receive, std::move(chosen));
    const std::string& held = detector.Held();
    session->Take(reinterpret_cast<const uint8_t*>(held.data()), held.size());
    std::string none;
    detector.Release(none);  // the opening is the session's: nothing is held as text
}

// A byte through the opening detector: what it gives back as text is shown, and an opening
// it completes starts a session when one may start, or is shown as text.
void DetectOpening(uint8_t byte) {
    const bool wasHolding = detector.Holding();
    std::string text;
    const zmodem::StartDetector::Start start = detector.Take(byte, text);
    ShowText(text);
    if (start == zmodem::StartDetector::Start::kNone) {
        if (!wasHolding && detector.Holding()) heldSinceMs = pc::DosMilliseconds();
    } else if (MayStart(start)) {
        StartSession(start);
    } else {
        ShowText(detector.Held());
    }
}

// The bytes from p on that go through the session: where the rest, the host's text, begins.
// The host's text among them (after an abort) is shown.
const uint8_t* TakeIntoSession(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        p += session->Take(p, static_cast<size_t>(end - p));
        if (p == end) break;
        const std::vector<uint8_t>& text = session->TextBack();
        TermPutBytes(text.data(), text.size());
        session->ClearTextBack();
        if (!session->TakesReceived()) break;
        TermPutBytes(p++, 1);
    }
    return p;
}

// The session has given its result (or ended without one): the line stays for a while, and
// a session that moved a file does not count among the starts.
void SessionEnded(uint64_t nowMs) {
    if (session->Reported()) noticeShownUntilMs = nowMs + tunables::kNoticeShowMs;
    if (session->MovedFiles()) ForgetLastStart();
}

// Milliseconds from now until a moment: 0 once it has come.
int WaitUntil(uint64_t dueMs) {
    const uint64_t now = pc::DosMilliseconds();
    return now >= dueMs ? 0 : static_cast<int>(dueMs - now);
}

int HeldTextWaitMs() {
    if (!detector.Holding()) return -1;
    return WaitUntil(heldSinceMs + static_cast<uint64_t>(tunables::kZmodemOpeningWaitMs));
}

int NoticeWaitMs() {
    return noticeShownUntilMs == 0 ? -1 : WaitUntil(noticeShownUntilMs);
}

}  // namespace

void ResetZmodemReceive() {
    detector = zmodem::StartDetector{};
    heldSinceMs = 0;
    session.reset();
    std::fill(std::begin(startsMs), std::end(startsMs), 0);
    noticeShownUntilMs = 0;
    chosenFiles.clear();
    chosenUntilMs = 0;
}

void ReceiveData(const uint8_t* bytes, size_t count) {
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + count;
    while (p < end) {
        if (session && session->TakesReceived()) {
            p = TakeIntoSession(p, end);
            continue;
        }
        if (session && session->Over()) session.reset();
        if (!detector.Holding()) {
            // Only a ZPAD may begin an opening: the text before the next one is shown whole.
            const void* zpad = std::memchr(p, zmodem::kZpad, static_cast<size_t>(end - p));
            const uint8_t* const textEnd = zpad ? static_cast<const uint8_t*>(zpad) : end;
            TermPutBytes(p, static_cast<size_t>(textEnd - p));
            p = textEnd;
            if (p == end) break;
        }
        DetectOpening(*p++);
    }
}

int DueTextWaitMs() {
    const int held = HeldTextWaitMs();
    const int result = NoticeWaitMs();
    if (held < 0 || result < 0) return std::max(held, result);
    return std::min(held, result);
}

void ShowNotice(const char* text, uint64_t nowMs) {
    ShowStatus(text);
    noticeShownUntilMs = nowMs + tunables::kNoticeShowMs;
}

void ShowDueText() {
    if (HeldTextWaitMs() == 0) {
        std::string text;
        detector.Release(text);
        ShowText(text);
    }
    if (noticeShownUntilMs != 0 && (NoticeWaitMs() == 0 || KeyAvailable())) {
        noticeShownUntilMs = 0;
        ShowStatus("");
    }
}

int StepTransfer(uint64_t nowMs) {
    if (!session) return -1;
    const bool held = session->HoldsLoop();
    const int waitMs = session->Step(nowMs);
    const std::vector<uint8_t>& text = session->TextBack();
    TermPutBytes(text.data(), text.size());
    session->ClearTextBack();
    if (held && !session->HoldsLoop()) SessionEnded(nowMs);
    if (session->Over()) session.reset();
    return waitMs;
}

bool TransferHoldsLoop() {
    return session && session->HoldsLoop();
}

void EndTransfer() {
    if (!session) return;
    const bool held = session->HoldsLoop();
    session->LinkLost();
    if (held) SessionEnded(pc::DosMilliseconds());
    session.reset();
}

void StartSendCommand() {
    chosenFiles.clear();
    if (!AskFilesToSend(chosenFiles)) {
        chosenFiles.clear();
        return;
    }
    chosenUntilMs = pc::DosMilliseconds() +
                    static_cast<uint64_t>(tunables::kZmodemAnswerWaitMs) * tunables::kZmodemTries;
    static constexpr uint8_t kStartRz[] = {'r', 'z', '\r'};
    WriteData(connection, kStartRz, sizeof kStartRz);
}
