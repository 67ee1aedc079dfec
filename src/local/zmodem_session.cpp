#include "local/zmodem_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "kanji/text_tail.h"
#include "local/local_link.h"
#include "local/prompt.h"
#include "local/session_log.h"
#include "local/transfer_names.h"
#include "local/transfer_prompts.h"
#include "net/outgoing.h"
#include "pc/dos.h"
#include "term/console.h"
#include "tunables.h"
#include "zmodem/protocol.h"

namespace {

// The most a subpacket takes on the wire, every byte escaped, with its CRC and ends.
constexpr size_t kSubpacketWireMax = 2 * zmodem::kSubpacketSend + 16;

// Ctrl+U: a terminal line's usual kill-line character.
constexpr uint8_t kKillLine = 0x15;

// The rate is measured over this long at the most, so that it follows the link's pace.
constexpr uint64_t kRateSpanMs = 3000;
// A name shortened to fit keeps at least this many cells.
constexpr size_t kNameCellsLeast = 12;

std::string RateText(uint64_t bytes, uint64_t elapsedMs) {
    if (elapsedMs < 50) return "";
    const double rate = static_cast<double>(bytes) * 1000 / static_cast<double>(elapsedMs);
    char text[32];
    if (rate >= 1024 * 1024) {
        std::snprintf(text, sizeof text, ", %.1f MiB/s", rate / (1024 * 1024));
    } else {
        std::snprintf(text, sizeof text, ", %.0f KiB/s", rate / 1024);
    }
    return text;
}

// Cells a UTF-8 name takes on the screen (one a Shift-JIS byte).
size_t Cells(const std::string& utf8) {
    return ScreenText(utf8).size();
}

// The name cut in its middle ("...") to take at most most cells, whole characters only.
std::string Fit(const std::string& name, size_t most) {
    if (Cells(name) <= most) return name;
    std::vector<std::string> chars;
    for (size_t i = 0; i < name.size();) {
        size_t length = 1;
        while (i + length < name.size() && (static_cast<uint8_t>(name[i + length]) & 0xC0) == 0x80)
            ++length;
        chars.push_back(name.substr(i, length));
        i += length;
    }
    const size_t room = most > 3 ? most - 3 : 0;
    std::string head;
    std::string tail;
    size_t used = 0;
    for (size_t front = 0, back = chars.size(); front < back;) {
        const bool fromBack = tail.size() < head.size();
        const std::string& next = fromBack ? chars[back - 1] : chars[front];
        if (used + Cells(next) > room) break;
        used += Cells(next);
        if (fromBack) {
            tail.insert(0, next);
            --back;
        } else {
            head += next;
            ++front;
        }
    }
    return head + "..." + tail;
}

// The text that fills the prompt line but for a name: the most cells the name may take.
size_t NameRoom(size_t otherCells) {
    const size_t columns = *localLink.columns;
    return std::max(kNameCellsLeast, columns > otherCells ? columns - otherCells : 0);
}

}  // namespace

ZmodemSession::ZmodemSession(bool receive, std::vector<std::string> chosen) {
    if (receive) {
        receiver_ = std::make_unique<zmodem::Receiver>(received_);
        engine_ = receiver_.get();
        if (*localLink.zmodemReceive == kZmodemReceiveAsk) received_.confirm = AskReceive;
    } else {
        sender_ = std::make_unique<zmodem::Sender>(sent_);
        engine_ = sender_.get();
        sent_.paths = std::move(chosen);
    }
    const uint16_t code = *localLink.kanjiCode;
    engine_->SetTextStart([code](const uint8_t* bytes, size_t length) {
        return kanji::TrailingTextStart(code, bytes, length);
    });
}

size_t ZmodemSession::Take(const uint8_t* bytes, size_t count) {
    size_t taken = 0;
    // The engine stops after each frame: a decline is seen before the next.
    while (taken < count) {
        taken += engine_->Take(bytes + taken, count - taken);
        if (engine_->Refused()) {
            // After an abort, the host's text is looked at until the drain ends.
            if (!engine_->Aborted() || phase_ == Phase::kOver) taking_ = false;
            break;
        }
        if (received_.declined && engine_->outcome() == zmodem::Outcome::kRunning) {
            engine_->Outgoing().clear();  // the skip is not to go: the host would go on
            engine_->Cancel();
        }
    }
    return taken;
}

bool ZmodemSession::MovedFiles() const {
    return engine_->outcome() == zmodem::Outcome::kDone &&
           std::any_of(Results().begin(), Results().end(),
                       [](const FileResult& file) { return file.complete; });
}

int ZmodemSession::Step(uint64_t nowMs) {
    switch (phase_) {
        case Phase::kStart:
            Begin(nowMs);
            return phase_ == Phase::kConverse ? Converse(nowMs) : Drain(nowMs);
        case Phase::kConverse:
            return Converse(nowMs);
        case Phase::kDrain:
            return Drain(nowMs);
        case Phase::kOver:
            break;
    }
    return -1;
}

void ZmodemSession::LinkLost() {
    if (phase_ == Phase::kOver) {
        taking_ = false;
        return;
    }
    if (phase_ == Phase::kStart && LeaveRequested()) reports_ = false;  // it never began
    if (engine_->outcome() == zmodem::Outcome::kRunning) engine_->LinkLost();
    engine_->Outgoing().clear();
    ShowStatus("");
    taking_ = false;
    Finish();
}

// The first step: a send asks for its files unless they were chosen; a cancel there ends the
// host's rz and the session without a result.
void ZmodemSession::Begin(uint64_t nowMs) {
    heardMs_ = nowMs;
    phase_ = Phase::kConverse;
    if (LeaveRequested()) {  // leaving: nothing more is started
        reports_ = false;
        taking_ = false;
        Finish();
        return;
    }
    if (!sender_ || !sent_.paths.empty()) {
        if (sender_) sender_->Start();
        return;
    }
    const bool chosen = AskFilesToSend(sent_.paths);
    heardMs_ = pc::DosMilliseconds();  // the host waited for the answer too
    if (chosen) {
        sender_->Start();
        return;
    }
    reports_ = false;
    engine_->Cancel();
    SendOutgoing();
    EndConversation(heardMs_);
}

// Until the session ends: the engine's bytes out, the file's data while there is room for
// it, the progress, Esc or the leave key; a host silent for a while gets the last header again.
int ZmodemSession::Converse(uint64_t nowMs) {
    if (engine_->outcome() == zmodem::Outcome::kRunning) {
        // While the file streams, the loop only waits once the queue is full.
        int waitMs = tunables::kZmodemProgressEveryMs;
        if (sender_) {
            const auto room = static_cast<size_t>(std::max(SendRoom(), 0));
            if (room >= kSubpacketWireMax) sender_->Pump(room - kSubpacketWireMax);
            if (sender_->Streaming() && room >= kSubpacketWireMax) waitMs = 0;
        }
        if (!SendOutgoing()) {
            engine_->LinkLost();
        } else {
            ShowProgress(nowMs);
            if (KeyTake(kEscKey) || LeaveKeyTake()) engine_->Cancel();
        }
        if (engine_->outcome() == zmodem::Outcome::kRunning) {
            // Heard from since the last step, taking what is sent, or sent to: the link lives.
            const uint64_t taken = engine_->BytesTaken();
            const int pending = SendPending();
            if (taken != lastTaken_ || pending != lastPending_ || sentBytes_ != lastSent_) {
                heardMs_ = nowMs;
            } else if (nowMs - heardMs_ >= tunables::kZmodemAnswerWaitMs) {
                engine_->Timeout();
                heardMs_ = nowMs;
            }
            lastTaken_ = taken;
            lastPending_ = pending;
            lastSent_ = sentBytes_;
            return waitMs;
        }
    }
    EndConversation(nowMs);
    return phase_ == Phase::kDrain ? Drain(nowMs) : -1;
}

// After a cancel or a failure, the drain; leaving, the session ends now, with nothing more
// taken from the host.
void ZmodemSession::EndConversation(uint64_t nowMs) {
    // A send the host stopped sends nothing more of the file: what is queued goes no further.
    // What was already on the way may reach the host's shell once its rz has gone: escaped, it
    // holds no line end, and the shell's usual kill-line character takes back what it left.
    if (sender_ && engine_->outcome() == zmodem::Outcome::kCancelledByHost) {
        DropPending();
        engine_->Outgoing().push_back(kKillLine);
    }
    SendOutgoing();
    ShowStatus("");
    if (engine_->Aborted() && !LeaveRequested()) {
        phase_ = Phase::kDrain;
        drainFromMs_ = nowMs;
        heardMs_ = nowMs;
        lastTaken_ = engine_->BytesDrained();
        return;
    }
    Finish();
}

// The protocol the host had on the way is dropped, not shown, until it has sent none for a
// while (its text meanwhile is shown).
int ZmodemSession::Drain(uint64_t nowMs) {
    if (phase_ != Phase::kDrain) return -1;
    if (engine_->BytesDrained() != lastTaken_) {
        lastTaken_ = engine_->BytesDrained();
        heardMs_ = nowMs;
    }
    const uint64_t endMs = std::min(heardMs_ + tunables::kZmodemDrainQuietMs,
                                    drainFromMs_ + tunables::kZmodemDrainMostMs);
    if (nowMs < endMs) return static_cast<int>(endMs - nowMs);
    engine_->EndDrain();
    taking_ = false;
    Finish();
    return -1;
}

void ZmodemSession::Finish() {
    phase_ = Phase::kOver;
    if (reports_) Report();
}

// The engine's bytes to the host, IAC doubled. False once the connection is gone.
bool ZmodemSession::SendOutgoing() {
    std::vector<uint8_t>& out = engine_->Outgoing();
    const bool sent =
        out.empty() || WriteData(connection, out.data(), static_cast<int>(out.size())) != 0;
    sentBytes_ += out.size();
    out.clear();
    return sent;
}

const std::vector<FileResult>& ZmodemSession::Results() const {
    return receiver_ ? received_.results : sent_.results;
}

void ZmodemSession::ShowProgress(uint64_t nowMs) {
    if (shown_ && nowMs - shownMs_ < tunables::kZmodemProgressEveryMs) return;
    shown_ = true;
    shownMs_ = nowMs;
    const bool open = receiver_ ? receiver_->FileOpen() : sender_->FileOpen();
    if (!open || Results().empty()) {
        ShowStatus("ZMODEM: waiting for the host, Esc cancels");
        return;
    }
    const std::string& name = Results().back().name;
    if (name != shownName_) {
        shownName_ = name;
        rateSamples_.clear();
    }
    const uint64_t done = receiver_ ? receiver_->Offset() : sender_->Offset();
    rateSamples_.push_back({nowMs, done});
    while (rateSamples_.size() > 2 && nowMs - rateSamples_[1].ms >= kRateSpanMs)
        rateSamples_.pop_front();
    const bool sizeKnown = sender_ || receiver_->Offer().sizeKnown;
    const uint64_t total = receiver_ ? receiver_->Offer().size : sender_->File().size;
    std::string figures = ": " + std::to_string(done);
    if (sizeKnown) {
        figures += " of " + std::to_string(total) + " bytes";
        if (total > 0) figures += " (" + std::to_string(done * 100 / total) + "%)";
    } else {
        figures += " bytes";
    }
    const RateSample& from = rateSamples_.front();
    figures += RateText(done - from.bytes, nowMs - from.ms);
    const std::string verb = receiver_ ? "Receiving " : "Sending ";
    // The hint goes first when the line is short of room, the figures never.
    const std::string hint = ", Esc cancels";
    if (verb.size() + figures.size() + hint.size() + kNameCellsLeast <= *localLink.columns)
        figures += hint;
    const std::string shown = Fit(name, NameRoom(verb.size() + figures.size()));
    ShowStatus((verb + ScreenText(shown) + figures).c_str());
}

// The one line that says how it went: in the log, and on the prompt line while the session
// goes on (the received-data stage clears it).
void ZmodemSession::Report() {
    WriteLogNote(("[ZMODEM " + Capitalised(ResultText(SIZE_MAX)) + "]").c_str());
    // The names give up their middles, longest first, until the line fits.
    const std::string prefix = "ZMODEM: ";
    size_t nameMost = SIZE_MAX;
    std::string result = ResultText(nameMost);
    for (size_t longest = LongestName();
         prefix.size() + Cells(result) > *localLink.columns && longest > kNameCellsLeast;) {
        const size_t over = prefix.size() + Cells(result) - *localLink.columns;
        longest = nameMost = std::max(kNameCellsLeast, longest > over ? longest - over : 0);
        result = ResultText(nameMost);
    }
    ShowStatus((prefix + ScreenText(Capitalised(result))).c_str());
}

// The most cells a name of the result takes.
size_t ZmodemSession::LongestName() const {
    size_t longest = 0;
    for (const FileResult& file : Results())
        longest = std::max({longest, Cells(file.name), Cells(file.kept)});
    return longest;
}

std::string ZmodemSession::Capitalised(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string ZmodemSession::ResultText(size_t nameMost) const {
    if (received_.declined && Results().size() == 1)
        return "declined " + Fit(Results().back().name, nameMost) +
               ", the host's session cancelled";
    const char* verb = receiver_ ? "received" : "sent";
    size_t complete = 0;
    uint64_t bytes = 0;
    std::string skipped;
    for (const FileResult& file : Results()) {
        if (file.complete) {
            ++complete;
            bytes += file.bytes;
        }
        if (!file.skipped.empty())
            skipped += ", skipped " + Fit(file.name, nameMost) + ": " + file.skipped;
    }
    const std::string ended = EndText(nameMost);
    // Nothing moved: only how it ended, so that the reason fits the prompt line.
    if (complete == 0 && skipped.empty() && !ended.empty()) return ended;
    std::string text;
    if (complete == 1 && Results().size() == 1) {
        text = std::string(verb) + " " + Fit(Results().back().name, nameMost) + " (" +
               Plural(bytes, "byte") + Resumed() + ")";
    } else {
        text =
            std::string(verb) + " " + Plural(complete, "file") + " (" + Plural(bytes, "byte") + ")";
    }
    text += skipped;
    return ended.empty() ? text : text + ", then " + ended;
}

// A file received by going on with its part: from where.
std::string ZmodemSession::Resumed() const {
    const uint64_t from = receiver_ ? Results().back().resumedFrom : 0;
    return from == 0 ? "" : ", resumed from " + std::to_string(from);
}

// How a session that did not end in order ended; "" for one that did.
std::string ZmodemSession::EndText(size_t nameMost) const {
    switch (engine_->outcome()) {
        case zmodem::Outcome::kCancelledByUser:
            return "cancelled" + Unfinished(nameMost);
        case zmodem::Outcome::kCancelledByHost:
            return "cancelled by the host" + Unfinished(nameMost);
        case zmodem::Outcome::kFailed:
            return "failed: " + engine_->Reason() + Unfinished(nameMost);
        default:
            return "";
    }
}

// The file left unfinished, and where its part is.
std::string ZmodemSession::Unfinished(size_t nameMost) const {
    if (Results().empty() || Results().back().complete || !Results().back().skipped.empty())
        return "";
    const FileResult& file = Results().back();
    const std::string name = Fit(file.name, nameMost);
    if (receiver_)
        return file.kept.empty() ? "" : " (" + name + " kept as " + Fit(file.kept, nameMost) + ")";
    return " (" + name + " unfinished)";
}
