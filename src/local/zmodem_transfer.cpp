#include "local/zmodem_transfer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "local/local_link.h"
#include "local/prompt.h"
#include "local/session_log.h"
#include "local/transfer_files.h"
#include "local/transfer_names.h"
#include "net/outgoing.h"
#include "pc/dos.h"
#include "term/console.h"
#include "term/interpreter.h"
#include "tunables.h"
#include "zmodem/protocol.h"
#include "zmodem/receiver.h"
#include "zmodem/sender.h"
#include "zmodem/start_detector.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFileNameMax = 60;  // the name prompt's limit, as the file send's
// The most a subpacket takes on the wire, every byte escaped, with its CRC and ends.
constexpr size_t kSubpacketWireMax = 2 * zmodem::kSubpacketSend + 16;

std::string Plural(size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The words of the prompt's line, each a file or a pattern of names in its folder; false when
// one names nothing that can be read (the message has waited for a key).
bool ExpandNames(const std::string& line, std::vector<std::string>& paths) {
    size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        const size_t end = std::min(line.find(' ', at), line.size());
        const std::string word = line.substr(at, end - at);
        at = end;
        const size_t before = paths.size();
        const fs::path wordPath(word);
        const std::string pattern = wordPath.filename().string();
        if (pattern.find_first_of("*?") == std::string::npos) {
            paths.push_back(word);
        } else {
            const fs::path dir =
                wordPath.has_parent_path() ? wordPath.parent_path() : fs::path(".");
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(dir, error)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file(error) && MatchesPattern(pattern, name))
                    paths.push_back(wordPath.has_parent_path() ? (dir / name).string() : name);
            }
            std::sort(paths.begin() + static_cast<long>(before), paths.end());
        }
        FILE* readable = paths.size() > before ? std::fopen(paths[before].c_str(), "rb") : nullptr;
        if (readable) std::fclose(readable);
        std::error_code error;
        if (!readable || fs::is_directory(paths[before], error)) {
            ClearPromptLine();
            ShowMessageAndWait(("Can't open " + word).c_str());
            return false;
        }
    }
    return !paths.empty();
}

// The send's files from the prompt line, with the file send's reading and messages.
bool AskFiles(std::vector<std::string>& paths) {
    PromptFrame frame(" File name ", PromptFrame::Input::kText);
    char line[kFileNameMax + 1] = "";
    if (ReadLine(line, kFileNameMax, false) == kInputCancelled) return false;
    return ExpandNames(line, paths);
}

using Clock = std::chrono::steady_clock;

// The result line of the last session stays on the prompt line until a key or until then;
// 0 while none is shown.
uint64_t resultShownUntilMs = 0;

void ShowResult(const std::string& text) {
    ShowStatus(text.c_str());
    resultShownUntilMs = pc::DosMilliseconds() + tunables::kZmodemResultShowMs;
}

// " Receive NAME (SIZE) into DIR? (Y/N) ", the folder cut at its front only when the line
// has no room for all of it.
std::string ReceiveQuestion(const std::string& name, const zmodem::FileOffer& offer,
                            const fs::path& dir) {
    const std::string size =
        offer.sizeKnown ? Plural(static_cast<size_t>(offer.size), "byte") : "size not given";
    const std::string before = " Receive " + ScreenText(name) + " (" + size + ") into ";
    const std::string after = "? (Y/N) ";
    std::error_code error;
    std::string folder = ScreenText(fs::absolute(dir, error).string());
    const size_t room = *localLink.columns;
    const size_t wanted = before.size() + folder.size() + after.size();
    if (wanted > room && folder.size() > 3) {
        const size_t cut = std::min(wanted - room + 3, folder.size() - 3);
        folder = "..." + folder.substr(cut);
    }
    return before + folder + after;
}

// Asks on the prompt line whether the file the host offers may be written: true for Y, false
// for N or Esc, and for a read that gives no key at all (the leave key was pressed, or no
// keyboard: a headless run); every other key is ignored.
bool AskReceive(const std::string& name, const zmodem::FileOffer& offer, const fs::path& dir) {
    resultShownUntilMs = 0;
    ShowStatus(ReceiveQuestion(name, offer, dir).c_str());
    for (;;) {
        const uint16_t key = KeyRead();
        const auto c = static_cast<uint8_t>(key & 0xFF);
        if (key == 0 || c == 'y' || c == 'Y' || c == 'n' || c == 'N' || c == (kEscKey & 0xFF)) {
            ShowStatus("");
            return c == 'y' || c == 'Y';
        }
    }
}

std::string RateText(uint64_t bytes, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds < 0.05) return "";
    const double rate = static_cast<double>(bytes) / seconds;
    char text[32];
    if (rate >= 1024 * 1024) {
        std::snprintf(text, sizeof text, ", %.1f MiB/s", rate / (1024 * 1024));
    } else {
        std::snprintf(text, sizeof text, ", %.0f KiB/s", rate / 1024);
    }
    return text;
}

// One session, from the opening found in the received data until its last byte.
class Transfer {
  public:
    explicit Transfer(zmodem::StartDetector::Start start) {
        if (start == zmodem::StartDetector::Start::kReceive) {
            receiver_ = std::make_unique<zmodem::Receiver>(received_);
            engine_ = receiver_.get();
            if (*localLink.zmodemReceive == kZmodemReceiveAsk) received_.confirm = AskReceive;
        } else {
            sender_ = std::make_unique<zmodem::Sender>(sent_);
            engine_ = sender_.get();
        }
    }

    bool ran = false;
    bool taking = true;  // the engine still takes the received bytes

    // A received byte to the engine: false when it is the host's text again. A file the user
    // declined cancels the host's session.
    bool Take(uint8_t byte) {
        const bool taken = engine_->Take(byte);
        if (received_.declined && engine_->outcome() == zmodem::Outcome::kRunning) {
            engine_->Outgoing().clear();  // the skip is not to go: the host would go on
            engine_->Cancel();
        }
        return taken;
    }
    // The host's text the engine took before it gave the session up.
    const std::vector<uint8_t>& TextBack() const { return engine_->TextBack(); }

    // Ended in order with a file moved whole.
    bool MovedFiles() const {
        return engine_->outcome() == zmodem::Outcome::kDone &&
               std::any_of(Results().begin(), Results().end(),
                           [](const FileResult& file) { return file.complete; });
    }

    void Run(std::vector<std::string>* chosen) {
        ran = true;
        resultShownUntilMs = 0;
        if (sender_) {
            if (chosen) {
                sent_.paths = std::move(*chosen);
            } else if (!AskFiles(sent_.paths)) {
                engine_->Cancel();
                SendOutgoing();
                Drain();
                return;
            }
            sender_->Start();
        }
        Converse();
        ShowStatus("");
        // Leaving: the session ends now, with nothing more taken from the host.
        if ((engine_->outcome() == zmodem::Outcome::kCancelledByUser ||
             engine_->outcome() == zmodem::Outcome::kFailed) &&
            !LeaveRequested()) {
            Drain();
        }
        Report();
    }

  private:
    // The engine's bytes to the host, IAC doubled. False once the connection is gone.
    bool SendOutgoing() {
        std::vector<uint8_t>& out = engine_->Outgoing();
        const bool sent =
            out.empty() || WriteData(connection, out.data(), static_cast<int>(out.size())) != 0;
        sentBytes_ += out.size();
        out.clear();
        return sent;
    }

    // Until the session ends: the engine's bytes out, the file's data while there is room
    // for it, the progress, Esc or the leave key, and a served turn that waits for the host.
    void Converse() {
        Clock::time_point heard = Clock::now();
        while (engine_->outcome() == zmodem::Outcome::kRunning) {
            // While the file streams, the turn only waits once the queue is full.
            int waitMs = tunables::kZmodemProgressEveryMs;
            if (sender_) {
                const auto room = static_cast<size_t>(std::max(SendRoom(), 0));
                if (room >= kSubpacketWireMax) sender_->Pump(room - kSubpacketWireMax);
                if (sender_->Streaming() && room >= kSubpacketWireMax) waitMs = 0;
            }
            if (!SendOutgoing()) {
                engine_->LinkLost();
                break;
            }
            ShowProgress();
            if (KeyTake(kEscKey) || LeaveKeyTake()) {
                engine_->Cancel();
                SendOutgoing();
                break;
            }
            const uint64_t taken = engine_->BytesTaken();
            const int pending = SendPending();
            const uint64_t sent = sentBytes_;
            if (!localLink.serveConnection(waitMs)) {
                engine_->LinkLost();
                break;
            }
            const Clock::time_point now = Clock::now();
            // Heard from, or taking what is sent: the link is alive.
            if (taken != engine_->BytesTaken() || pending != SendPending() || sent != lastSent_) {
                lastSent_ = sent;
                heard = now;
            } else if (now - heard >= std::chrono::milliseconds(tunables::kZmodemAnswerWaitMs)) {
                engine_->Timeout();
                heard = now;
            }
        }
        SendOutgoing();
    }

    // After a cancel, the data the host had on the way is dropped, not shown, until the engine
    // finds the host's text again or the link has been quiet for a while.
    void Drain() {
        const Clock::time_point start = Clock::now();
        Clock::time_point heard = start;
        while (taking) {
            const Clock::time_point now = Clock::now();
            if (now - heard >= std::chrono::milliseconds(tunables::kZmodemDrainQuietMs) ||
                now - start >= std::chrono::milliseconds(tunables::kZmodemDrainMostMs))
                break;
            const uint64_t taken = engine_->BytesTaken();
            if (!localLink.serveConnection(tunables::kZmodemDrainQuietMs)) break;
            if (engine_->BytesTaken() != taken) heard = Clock::now();
        }
        taking = false;
    }

    const std::vector<FileResult>& Results() const {
        return receiver_ ? received_.results : sent_.results;
    }

    void ShowProgress() {
        const Clock::time_point now = Clock::now();
        if (now - shown_ < std::chrono::milliseconds(tunables::kZmodemProgressEveryMs)) return;
        shown_ = now;
        const bool open = receiver_ ? receiver_->FileOpen() : sender_->FileOpen();
        if (!open || Results().empty()) {
            ShowStatus("ZMODEM: waiting for the host, Esc cancels");
            return;
        }
        const std::string& name = Results().back().name;
        if (name != shownName_) {
            shownName_ = name;
            fileStarted_ = now;
        }
        const uint64_t done = receiver_ ? receiver_->Offset() : sender_->Offset();
        const bool sizeKnown = sender_ || receiver_->Offer().sizeKnown;
        const uint64_t total = receiver_ ? receiver_->Offer().size : sender_->File().size;
        std::string text = (receiver_ ? "Receiving " : "Sending ") + ScreenText(name) + ": " +
                           std::to_string(done);
        if (sizeKnown) {
            text += " of " + std::to_string(total) + " bytes";
            if (total > 0) text += " (" + std::to_string(done * 100 / total) + "%)";
        } else {
            text += " bytes";
        }
        ShowStatus((text + RateText(done, now - fileStarted_) + ", Esc cancels").c_str());
    }

    // The one line that says how it went: in the log, and on the prompt line while the
    // session goes on, until a key or for a while (ShowDueText clears it).
    void Report() {
        std::string result = ResultText();
        result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
        WriteLogNote(("[ZMODEM " + result + "]").c_str());
        ShowResult("ZMODEM: " + ScreenText(result));
    }

    std::string ResultText() const {
        if (received_.declined && Results().size() == 1)
            return "declined " + Results().back().name + ", the host's session cancelled";
        const char* verb = receiver_ ? "received" : "sent";
        size_t complete = 0;
        uint64_t bytes = 0;
        std::string skipped;
        for (const FileResult& file : Results()) {
            if (file.complete) {
                ++complete;
                bytes += file.bytes;
            }
            if (!file.skipped.empty()) skipped += ", skipped " + file.name + ": " + file.skipped;
        }
        const std::string ended = EndText();
        // Nothing moved: only how it ended, so that the reason fits the prompt line.
        if (complete == 0 && skipped.empty() && !ended.empty()) return ended;
        std::string text;
        if (complete == 1 && Results().size() == 1) {
            text = std::string(verb) + " " + Results().back().name + " (" + Plural(bytes, "byte") +
                   ")";
        } else {
            text = std::string(verb) + " " + Plural(complete, "file") + " (" +
                   Plural(bytes, "byte") + ")";
        }
        text += skipped;
        return ended.empty() ? text : text + ", then " + ended;
    }

    // How a session that did not end in order ended; "" for one that did.
    std::string EndText() const {
        switch (engine_->outcome()) {
            case zmodem::Outcome::kCancelledByUser:
                return "cancelled" + Unfinished();
            case zmodem::Outcome::kCancelledByHost:
                return "cancelled by the host" + Unfinished();
            case zmodem::Outcome::kFailed:
                return "failed: " + engine_->Reason() + Unfinished();
            default:
                return "";
        }
    }

    // The file left unfinished, and where its part is.
    std::string Unfinished() const {
        if (Results().empty() || Results().back().complete || !Results().back().skipped.empty())
            return "";
        const FileResult& file = Results().back();
        if (receiver_)
            return file.kept.empty() ? "" : " (" + file.name + " kept as " + file.kept + ")";
        return " (" + file.name + " unfinished)";
    }

    ReceivedFiles received_;
    SentFiles sent_;
    std::unique_ptr<zmodem::Receiver> receiver_;
    std::unique_ptr<zmodem::Sender> sender_;
    zmodem::Engine* engine_ = nullptr;
    uint64_t sentBytes_ = 0;  // handed to the outgoing path
    uint64_t lastSent_ = 0;   // ... as the last turn found it
    Clock::time_point shown_{};
    Clock::time_point fileStarted_{};
    std::string shownName_;
};

zmodem::StartDetector detector;
uint64_t heldSinceMs = 0;
std::unique_ptr<Transfer> transfer;
bool running = false;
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

// Whether an opening may start a session now: not while one is still there, not a receive
// that the settings refuse, and no more than so many a second. A start is counted.
bool MayStart(zmodem::StartDetector::Start start) {
    if (transfer) return false;  // an opening inside the trail of a session not yet over
    if (start == zmodem::StartDetector::Start::kReceive &&
        *localLink.zmodemReceive == kZmodemReceiveNo)
        return false;
    const uint64_t now = pc::DosMilliseconds();
    if (startsMs[0] != 0 && now - startsMs[0] < 1000) return false;
    std::copy(std::begin(startsMs) + 1, std::end(startsMs), std::begin(startsMs));
    std::end(startsMs)[-1] = now;
    return true;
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
        transfer = std::make_unique<Transfer>(start);
        for (const char c : detector.Held()) transfer->Take(static_cast<uint8_t>(c));
    } else {
        ShowText(detector.Held());
    }
}

// The bytes from p on that the running session takes: where the rest begins.
const uint8_t* TakeIntoTransfer(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        if (!transfer->Take(*p)) {
            transfer->taking = false;  // this byte is the host's text again
            const std::vector<uint8_t>& text = transfer->TextBack();
            TermPutBytes(text.data(), text.size());
            return p;
        }
        ++p;
    }
    return p;
}

}  // namespace

void ResetZmodemReceive() {
    detector = zmodem::StartDetector{};
    heldSinceMs = 0;
    transfer.reset();
    running = false;
    std::fill(std::begin(startsMs), std::end(startsMs), 0);
    resultShownUntilMs = 0;
    chosenFiles.clear();
    chosenUntilMs = 0;
}

void ReceiveData(const uint8_t* bytes, size_t count) {
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + count;
    while (p < end) {
        if (transfer && transfer->taking) {
            p = TakeIntoTransfer(p, end);
            continue;
        }
        // A session over is let go once it has run (and reported), not before.
        if (transfer && !running && transfer->ran) transfer.reset();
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

namespace {

// Milliseconds from now until a moment: 0 once it has come.
int WaitUntil(uint64_t dueMs) {
    const uint64_t now = pc::DosMilliseconds();
    return now >= dueMs ? 0 : static_cast<int>(dueMs - now);
}

int HeldTextWaitMs() {
    if (!detector.Holding()) return -1;
    return WaitUntil(heldSinceMs + static_cast<uint64_t>(tunables::kZmodemOpeningWaitMs));
}

int ResultWaitMs() {
    return resultShownUntilMs == 0 ? -1 : WaitUntil(resultShownUntilMs);
}

}  // namespace

int DueTextWaitMs() {
    const int held = HeldTextWaitMs();
    const int result = ResultWaitMs();
    if (held < 0 || result < 0) return std::max(held, result);
    return std::min(held, result);
}

void ShowDueText() {
    if (HeldTextWaitMs() == 0) {
        std::string text;
        detector.Release(text);
        ShowText(text);
    }
    if (resultShownUntilMs != 0 && (ResultWaitMs() == 0 || KeyAvailable())) {
        resultShownUntilMs = 0;
        ShowStatus("");
    }
}

void RunStartedTransfer() {
    if (!transfer || running || transfer->ran || LeaveRequested()) return;
    running = true;
    const bool useChosen = !chosenFiles.empty() && pc::DosMilliseconds() < chosenUntilMs;
    transfer->Run(useChosen ? &chosenFiles : nullptr);
    if (transfer->MovedFiles()) ForgetLastStart();
    chosenFiles.clear();
    running = false;
    if (!transfer->taking) transfer.reset();
}

void StartSendCommand() {
    chosenFiles.clear();
    if (!AskFiles(chosenFiles)) {
        chosenFiles.clear();
        return;
    }
    chosenUntilMs = pc::DosMilliseconds() +
                    static_cast<uint64_t>(tunables::kZmodemAnswerWaitMs) * tunables::kZmodemTries;
    static constexpr uint8_t kStartRz[] = {'r', 'z', '\r'};
    WriteData(connection, kStartRz, sizeof kStartRz);
}
