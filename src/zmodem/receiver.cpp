#include "zmodem/receiver.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zmodem {
namespace {

constexpr uint8_t kInitFlags = kCanFullDuplex | kCanOverlapIo | kCanCrc32 | kEscapeControls;
// ZRQINITs answered in a row with no file: lrzsz's sz sends four at most.
constexpr int kRestartsMax = 4;
// The data is written once this much is held.
constexpr size_t kWriteSize = 256 * 1024;

// A decimal number with an optional sign, modulo 2^32 whatever its length; after is where it
// stopped, p itself when there is no number.
uint32_t ParseSize32(const char* p, const char** after) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    const char* digits = negative || *p == '+' ? p + 1 : p;
    uint32_t value = 0;
    const char* q = digits;
    for (; *q >= '0' && *q <= '9'; ++q) value = value * 10 + static_cast<uint32_t>(*q - '0');
    if (q == digits) {
        *after = p;
        return 0;
    }
    *after = q;
    return negative ? 0u - value : value;
}

}  // namespace

FileOffer ParseFileInfo(const std::vector<uint8_t>& data) {
    FileOffer offer;
    const auto nul = std::find(data.begin(), data.end(), 0);
    offer.name.assign(data.begin(), nul);
    if (nul == data.end()) return offer;
    // The rest is text; the subpacket may end without its second NUL.
    const std::string info(nul + 1, std::find(nul + 1, data.end(), 0));
    const char* p = info.c_str();
    const char* sizeEnd = nullptr;
    const uint32_t size = ParseSize32(p, &sizeEnd);
    if (sizeEnd == p) return offer;
    offer.sizeKnown = true;
    offer.size = size;
    p = sizeEnd;
    char* after = nullptr;
    const long long modified = std::strtoll(p, &after, 8);
    if (after == p) return offer;
    offer.timeKnown = modified > 0;
    offer.modified = modified;
    return offer;
}

Receiver::Receiver(FileSink& sink)
    : Engine(true, (kInitFlags & kEscapeControls) != 0), sink_(sink) {
    last_ = Header::Flags(kZrinit, kInitFlags);
    EndOnText("the host sent no file");
}

void Receiver::Send(const Header& header) {
    last_ = header;
    writer_.Hex(header);
}

void Receiver::SendInit() {
    Send(Header::Flags(kZrinit, kInitFlags));
}

// ZRPOS: the host goes on from the position, and whatever it sent after it is ignored until
// its ZDATA there.
void Receiver::AskFrom(uint32_t position) {
    // OnData drops subpackets in this state, until a ZDATA at offset_ sets kData.
    state_ = State::kWaitData;
    Send(Header::At(kZrpos, position));
}

void Receiver::OnHeader(const Header& header) {
    switch (header.type) {
        case kZrqinit:
            if (state_ != State::kWaitFile) return;
            if (++restarts_ > kRestartsMax) {
                End(Outcome::kFailed, "the host kept restarting");
                return;
            }
            SendInit();
            return;
        case kZsinit:
            state_ = State::kSinit;
            return;
        case kZfile:
            restarts_ = 0;
            fileResume_ = header.Zf0() == kConvResume;
            EndOnText("");
            // A ZFILE again while its data is awaited: the host missed the ZRPOS.
            state_ = open_ ? State::kWaitData : State::kFileInfo;
            if (open_) AskFrom(offset_);
            return;
        case kZdata:
            if (!open_) return;
            if (header.Position() == offset_) {
                state_ = State::kData;
            } else if (CountError()) {
                AskFrom(offset_);
            }
            return;
        case kZeof: {
            if (!open_ || header.Position() != offset_) return;  // an old one: data still due
            std::string reason;
            if (!WriteHeld(reason)) {
                Fail(reason);
                return;
            }
            Progressed();
            sink_.Close(true);
            open_ = false;
            state_ = State::kWaitFile;
            SendInit();
            return;
        }
        case kZfin:
            Send(Header::At(kZfin, 0));
            End(Outcome::kDone);
            return;
        case kZcan:
        case kZabort:
        case kZferr:
            Abandon();
            End(Outcome::kCancelledByHost);
            return;
        default:
            return;
    }
}

void Receiver::OnData(const std::vector<uint8_t>& data, uint8_t end) {
    switch (state_) {
        case State::kSinit:
            state_ = State::kWaitFile;
            Send(Header::At(kZack, 0));
            return;
        case State::kFileInfo:
            TakeFileInfo(data);
            return;
        case State::kData:
            TakeFileData(data, end);
            return;
        default:
            return;  // a subpacket after a ZDATA not taken
    }
}

void Receiver::TakeFileInfo(const std::vector<uint8_t>& data) {
    Progressed();
    offer_ = ParseFileInfo(data);
    offer_.resume = fileResume_;
    offset_ = 0;
    open_ = sink_.Open(offer_);
    if (open_) {
        offset_ = sink_.ResumeFrom();
        AskFrom(offset_);
    } else {
        state_ = State::kWaitFile;
        Send(Header::At(kZskip, 0));
    }
}

void Receiver::TakeFileData(const std::vector<uint8_t>& data, uint8_t end) {
    held_.insert(held_.end(), data.begin(), data.end());
    std::string reason;
    if (held_.size() >= kWriteSize && !WriteHeld(reason)) {
        Fail(reason);
        return;
    }
    Progressed();
    offset_ += static_cast<uint32_t>(data.size());
    if (end == kCrcWait || end == kCrcQ) Send(Header::At(kZack, offset_));
    if (end == kCrcWait || end == kCrcEnd) state_ = State::kWaitData;
}

void Receiver::OnBadFrame() {
    if (!CountError()) return;
    if (open_) {
        AskFrom(offset_);
    } else if (state_ != State::kWaitFile) {
        state_ = State::kWaitFile;
        Resend();  // a ZFILE or ZSINIT whose data went wrong: the host sends it again
    }
}

void Receiver::Resend() {
    if (open_) {
        AskFrom(offset_);
    } else {
        writer_.Hex(last_);
    }
}

// The data held goes to the sink (and is no longer held, written or not).
bool Receiver::WriteHeld(std::string& reason) {
    const bool written = held_.empty() || sink_.Write(held_.data(), held_.size(), reason);
    held_.clear();
    return written;
}

// What came of the file is kept: an incomplete one may be continued later.
void Receiver::Abandon() {
    if (open_) {
        std::string reason;
        WriteHeld(reason);
        sink_.Close(false);
    }
    open_ = false;
}

}  // namespace zmodem
