/*
 * Answers a sending host: headers and checked subpackets come in through OnHeader and OnData, file
 * bytes go to the FileSink, and replies leave as hex headers. state_ says what the next subpacket
 * is for, while open_ and offset_ say whether a file is in hand and how many of its bytes the sink
 * has taken. A file runs from ZFILE and its info subpacket through ZRPOS, ZDATA and data to ZEOF,
 * whose answer, ZRINIT, asks for the next. After a bad frame in an open file, the data is asked
 * for again from offset_.
 */
#include "zmodem/receiver.h"

#include <algorithm>
#include <cstdlib>

namespace zmodem {
namespace {

constexpr uint8_t kInitFlags = kCanFullDuplex | kCanOverlapIo | kCanCrc32 | kEscapeControls;

}  // namespace

// Text of "1024 17 0" gives size 1024 and time 15, since 17 is octal. Parsing stops at the first
// field without digits and leaves its flag false; a time of 0 counts as not given.
FileOffer ParseFileInfo(const std::vector<uint8_t>& data) {
    FileOffer offer;
    const auto nul = std::find(data.begin(), data.end(), 0);
    offer.name.assign(data.begin(), nul);
    if (nul == data.end()) return offer;
    // The rest is text; the subpacket may end without its second NUL.
    const std::string info(nul + 1, std::find(nul + 1, data.end(), 0));
    const char* p = info.c_str();
    char* after = nullptr;
    const unsigned long long size = std::strtoull(p, &after, 10);
    if (after == p) return offer;
    offer.sizeKnown = true;
    offer.size = size;
    p = after;
    const long long modified = std::strtoll(p, &after, 8);
    if (after == p) return offer;
    offer.timeKnown = modified > 0;
    offer.modified = modified;
    return offer;
}

Receiver::Receiver(FileSink& sink) : Engine(true), sink_(sink) {
    // Nothing is sent yet, but Resend needs a header to repeat: a default one would have type 0,
    // which is ZRQINIT.
    last_ = Header::Flags(kZrinit, kInitFlags);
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
            if (state_ == State::kWaitFile) SendInit();
            return;
        case kZsinit:
            state_ = State::kSinit;
            return;
        case kZfile:
            // A ZFILE again while its data is awaited: the host missed the ZRPOS.
            state_ = open_ ? State::kWaitData : State::kFileInfo;
            if (open_) AskFrom(offset_);
            return;
        case kZdata:
            if (!open_) return;
            // With offset_ at 3072, a ZDATA at 2048 would write bytes twice and one at 4096 would
            // leave a hole.
            if (header.Position() == offset_) {
                state_ = State::kData;
            } else if (CountError()) {
                AskFrom(offset_);
            }
            return;
        case kZeof:
            if (!open_ || header.Position() != offset_) return;  // an old one: data still due
            Progressed();
            sink_.Close(true);
            open_ = false;
            state_ = State::kWaitFile;
            SendInit();
            return;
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
    offset_ = 0;
    open_ = sink_.Open(offer_);
    if (open_) {
        AskFrom(0);
    } else {
        // last_ becomes the ZSKIP, so Resend repeats the refusal.
        state_ = State::kWaitFile;
        Send(Header::At(kZskip, 0));
    }
}

void Receiver::TakeFileData(const std::vector<uint8_t>& data, uint8_t end) {
    std::string reason;
    if (!data.empty() && !sink_.Write(data.data(), data.size(), reason)) {
        Fail(reason);
        return;
    }
    Progressed();
    offset_ += static_cast<uint32_t>(data.size());
    // ZCRCG and ZCRCQ leave the state at kData, as more subpackets follow; after ZCRCE and ZCRCW a
    // header must come first.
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

void Receiver::Abandon() {
    if (open_) sink_.Close(false);
    open_ = false;
}

}  // namespace zmodem
