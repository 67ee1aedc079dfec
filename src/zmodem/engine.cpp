#include "zmodem/engine.h"

#include <algorithm>

#include "tunables.h"

namespace zmodem {
namespace {

// Resends before a silent host fails the session.
constexpr int kTries = tunables::kZmodemTries;
// Bad frames in a row before a session fails.
constexpr int kErrorsMax = 20;
constexpr int kCancelCans = 8;
// Bytes outside frames that are text even without a line end, while text ends a session.
constexpr size_t kNoiseMax = 2048;

bool IsLineEnd(uint8_t byte) {
    return byte == 0x0D || byte == 0x0A;
}

// Not a line end, a NUL or flow control, which a link may add between frames.
bool IsText(uint8_t byte) {
    return !IsLineEnd(byte) && byte != (0x0A | 0x80) && byte != 0 && byte != kXon && byte != kXoff;
}

}  // namespace

bool Engine::Take(uint8_t byte) {
    if (outcome_ != Outcome::kRunning) return TakeAfterEnd(byte);
    ++taken_;
    switch (reader_.Take(byte)) {
        case FrameReader::Event::kHeader:
            noise_.clear();
            if (reader_.header().form == kHex) trailer_ = HexTrailer{};
            OnHeader(reader_.header());
            return true;
        case FrameReader::Event::kData:
            noise_.clear();
            OnData(reader_.data(), reader_.end());
            return true;
        case FrameReader::Event::kAbort:
            Abandon();
            End(Outcome::kCancelledByHost);
            return true;
        case FrameReader::Event::kBadHeader:
        case FrameReader::Event::kBadData:
            OnBadFrame();
            break;
        case FrameReader::Event::kNone:
            break;
    }
    return TakeNoise(byte);
}

// A byte that completed no frame: part of one to come, or noise between them.
bool Engine::TakeNoise(uint8_t byte) {
    if (textReason_.empty() || outcome_ != Outcome::kRunning || trailer_.Takes(byte)) return true;
    const bool textLine = IsLineEnd(byte) && reader_.BetweenFrames() &&
                          std::any_of(noise_.begin(), noise_.end(), IsText);
    if (textLine || noise_.size() >= kNoiseMax) {
        textBack_.swap(noise_);
        End(Outcome::kFailed, textReason_);
        return false;
    }
    noise_.push_back(byte);
    return true;
}

void Engine::EndOnText(std::string reason) {
    textReason_ = std::move(reason);
    noise_.clear();
}

bool Engine::TakeAfterEnd(uint8_t byte) {
    if (!textBack_.empty()) return false;  // the host's text came: nothing more is the session's
    switch (outcome_) {
        case Outcome::kDone:
            if (byte == 'O' && oAfterEnd_ < 2) {
                ++oAfterEnd_;
                return true;
            }
            return trailer_.Takes(byte);
        case Outcome::kFailed:
        case Outcome::kCancelledByUser:
            // What the host had on the way when it heard the abort: frames that hold no raw
            // CR or LF, which only its text after them brings.
            if (draining_) {
                draining_ = !IsLineEnd(byte);
                return true;
            }
            [[fallthrough]];
        default:
            return byte == kCan || byte == kBackspace || trailer_.Takes(byte);
    }
}

bool Engine::HexTrailer::Takes(uint8_t byte) {
    if (done_) return false;
    if (!lineEnded_ && (byte == 0x0D || byte == 0)) return true;
    if (!lineEnded_ && (byte == 0x0A || byte == (0x0A | 0x80))) {
        lineEnded_ = true;
        return true;
    }
    done_ = true;
    return byte == kXon;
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
    trailer_ = HexTrailer{};  // what closes the last frame comes after the end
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
