#include "zmodem/engine.h"

#include "tunables.h"

namespace zmodem {
namespace {

// Resends before a silent host fails the session.
constexpr int kTries = tunables::kZmodemTries;
// Bad frames in a row before a session fails.
constexpr int kErrorsMax = 20;
constexpr int kCancelCans = 8;

}  // namespace

bool Engine::Take(uint8_t byte) {
    if (outcome_ != Outcome::kRunning) return TakeAfterEnd(byte);
    ++taken_;
    switch (reader_.Take(byte)) {
        case FrameReader::Event::kHeader:
            OnHeader(reader_.header());
            break;
        case FrameReader::Event::kData:
            OnData(reader_.data(), reader_.end());
            break;
        case FrameReader::Event::kBadHeader:
        case FrameReader::Event::kBadData:
            OnBadFrame();
            break;
        case FrameReader::Event::kAbort:
            Abandon();
            End(Outcome::kCancelledByHost);
            break;
        case FrameReader::Event::kNone:
            break;
    }
    return true;
}

bool Engine::TakeAfterEnd(uint8_t byte) {
    switch (outcome_) {
        case Outcome::kDone:
            if (byte == 'O' && oAfterEnd_ < 2) {
                ++oAfterEnd_;
                return true;
            }
            return ClosesHexHeader(byte);
        case Outcome::kFailed:
        case Outcome::kCancelledByUser:
            // What the host had on the way when it heard the abort: frames that hold no raw
            // CR or LF, which only its text after them brings.
            if (draining_) {
                draining_ = byte != 0x0D && byte != 0x0A;
                return true;
            }
            [[fallthrough]];
        default:
            return byte == kCan || byte == kBackspace || ClosesHexHeader(byte);
    }
}

// The bytes after a hex header's CRC, as a Telnet server may pass them on: CR (NUL), LF (with
// or without bit 7), then XON. Nothing after the XON or a second line end is the header's.
bool Engine::ClosesHexHeader(uint8_t byte) {
    if (trailerDone_) return false;
    if (byte == 0x0D || byte == 0) return !lineEnded_;
    if (byte == 0x0A || byte == (0x0A | 0x80)) {
        if (lineEnded_) return false;
        lineEnded_ = true;
        return true;
    }
    trailerDone_ = byte == kXon;
    return trailerDone_;
}

void Engine::Timeout() {
    if (outcome_ != Outcome::kRunning) return;
    if (++tries_ > kTries) {
        Fail("no answer from the host");
        return;
    }
    Resend();
}

void Engine::Cancel() {
    if (outcome_ != Outcome::kRunning) return;
    Abandon();
    out_.insert(out_.end(), kCancelCans, kCan);
    out_.insert(out_.end(), kCancelCans, kBackspace);
    draining_ = true;
    End(Outcome::kCancelledByUser);
}

void Engine::LinkLost() {
    if (outcome_ != Outcome::kRunning) return;
    Abandon();
    End(Outcome::kFailed, "the connection was lost");
}

void Engine::End(Outcome outcome, const std::string& reason) {
    outcome_ = outcome;
    reason_ = reason;
}

void Engine::Fail(const std::string& reason) {
    Cancel();
    End(Outcome::kFailed, reason);
}

bool Engine::CountError() {
    if (++errors_ <= kErrorsMax) return true;
    Fail("too many errors on the line");
    return false;
}

}  // namespace zmodem
