#include "zmodem/engine.h"

#include <algorithm>

#include "tunables.h"

namespace zmodem {
namespace {

// Silent waits before a host fails the session (the last header goes again after the others).
constexpr int kTries = tunables::kZmodemTries;
// Bad frames in a row before a session fails.
constexpr int kErrorsMax = 20;
constexpr int kCancelCans = 8;
// Bytes outside frames that are text even without a line end, while text ends a session.
constexpr size_t kNoiseMax = 2048;

bool IsLineEnd(uint8_t byte) {
    return byte == 0x0D || byte == 0x0A;
}

bool IsFlowControl(uint8_t byte) {
    return (byte & 0x7F) == kXon || (byte & 0x7F) == kXoff;
}

// Below 20h or from 80h to 9Fh, but the escape and flow control.
bool IsRawControl(uint8_t byte) {
    return (byte & 0x7F) < 0x20 && byte != kZdle && !IsFlowControl(byte);
}

// Not a line end, a NUL or flow control, which a link may add between frames.
bool IsText(uint8_t byte) {
    return !IsLineEnd(byte) && byte != (0x0A | 0x80) && byte != 0 && !IsFlowControl(byte);
}

}  // namespace

size_t Engine::Take(const uint8_t* data, size_t length) {
    refused_ = false;
    size_t taken = 0;
    while (taken < length) {
        // Outside a session that text may end, the runs need no look at each byte.
        if (outcome_ == Outcome::kRunning && textReason_.empty()) {
            const size_t run = reader_.TakeRun(data + taken, length - taken);
            taken_ += run;
            taken += run;
            if (taken == length) break;
        }
        const uint64_t frames = frames_;
        const Outcome outcome = outcome_;
        if (!Take(data[taken])) {
            refused_ = true;
            break;
        }
        ++taken;
        if (frames_ != frames || outcome_ != outcome) break;
    }
    return taken;
}

bool Engine::Take(uint8_t byte) {
    if (outcome_ != Outcome::kRunning) return TakeAfterEnd(byte);
    ++taken_;
    const FrameReader::Event event = reader_.Take(byte);
    if (event != FrameReader::Event::kNone) ++frames_;
    switch (event) {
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
        textAgain_ = true;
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
    if (textAgain_) return Aborted() && TakeAbortInText(byte);
    if (outcome_ != Outcome::kDone) {
        const bool taken = TakeDrained(byte);
        if (taken) ++drained_;
        return taken;
    }
    if (byte == 'O' && oAfterEnd_ < 2) {
        ++oAfterEnd_;
        return true;
    }
    return trailer_.Takes(byte);
}

// After an end out of order: the frames the host had on the way, its abort, and what closes
// them are dropped; the first byte that is none of them is its text again.
bool Engine::TakeDrained(uint8_t byte) {
    if (inFrame_ && IsRawControl(byte) && peerEscapesControls_) {
        // Escaped data holds none: the subpacket was cut short, and the bytes since its last
        // escape were the host's text.
        reader_.SeekHeader();
        inFrame_ = false;
        return TextAgain(byte);
    }
    switch (reader_.Take(byte)) {
        case FrameReader::Event::kHeader:
            DropHeld();
            if (reader_.header().form == kHex) trailer_ = HexTrailer{};
            inFrame_ = !reader_.BetweenFrames();
            return true;
        case FrameReader::Event::kData:
            DropHeld();
            inFrame_ = !reader_.BetweenFrames();
            return true;
        case FrameReader::Event::kAbort:
            DropHeld();
            inFrame_ = false;
            trailer_.Close();  // the host's text may follow at once, a line end first
            return true;
        case FrameReader::Event::kBadHeader:
        case FrameReader::Event::kBadData:
            // A frame garbled on the way: dropped; the byte that broke it is looked at alone.
            // A subpacket cut right after an escape takes the host's next letter for its end
            // when that is h to k: that letter and the "CRC" after it were the host's text.
            if (!endHeld_) held_.clear();
            escapeNext_ = endHeld_ = false;
            inFrame_ = false;
            break;
        case FrameReader::Event::kNone:
            if (inFrame_) {
                HoldUnescaped(byte);
                return true;
            }
            break;
    }
    // A header under way (a ZPAD keeps the reader between frames) is held until it is whole;
    // a ZPAD that begins none was the host's text.
    if (byte == kZpad || !reader_.BetweenFrames()) {
        held_.push_back(byte);
        return true;
    }
    if (!held_.empty()) return TextAgain(byte);
    if (byte == kCan || byte == kBackspace || byte == 0 || IsFlowControl(byte) ||
        trailer_.Takes(byte))
        return true;
    return TextAgain(byte);
}

void Engine::DropHeld() {
    held_.clear();
    escapeNext_ = endHeld_ = false;
}

// In a subpacket after the end: the bytes since its last escape, which are the host's text if
// a raw control byte follows them.
void Engine::HoldUnescaped(uint8_t byte) {
    if (byte == kZdle || escapeNext_) {
        held_.clear();
        endHeld_ = escapeNext_ && IsFrameEnd(byte);
        if (endHeld_) held_.push_back(byte);
        escapeNext_ = byte == kZdle;
    } else if (!IsFlowControl(byte)) {
        held_.push_back(byte);
    }
}

// The host's text from this byte on: what was held before it goes back first.
bool Engine::TextAgain(uint8_t byte) {
    HeldToTextBack();
    textAgain_ = true;
    return Aborted() && TakeAbortInText(byte);
}

void Engine::EndDrain() {
    HeldToTextBack();
    textAgain_ = true;
}

void Engine::HeldToTextBack() {
    const size_t start = textStart_ ? textStart_(held_.data(), held_.size()) : 0;
    textBack_.insert(textBack_.end(), held_.begin() + static_cast<std::ptrdiff_t>(start),
                     held_.end());
    held_.clear();
}

// The host's text after an abort may still bring one: its CAN bytes and the backspaces after
// them are dropped.
bool Engine::TakeAbortInText(uint8_t byte) {
    abortInText_ = byte == kCan || (abortInText_ && byte == kBackspace);
    return abortInText_;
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
    if (++tries_ >= kTries) {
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
    abortSent_ = true;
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
    inFrame_ = !reader_.BetweenFrames();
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
