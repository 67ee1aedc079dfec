#include "zmodem/sender.h"

#include <algorithm>
#include <cstdio>

namespace zmodem {
namespace {

constexpr uint8_t kBinaryConversion = 1;  // ZFILE's ZF0: the file as it is
// The file is read this much at a time.
constexpr size_t kReadSize = 64 * 1024;
// A subpacket's end and CRC-32 on the wire, each byte escaped.
constexpr uint64_t kSubpacketTrailerMost = 10;

}  // namespace

void Sender::Start() {
    started_ = true;
    // Start and the first ZRINIT may come in either order: the second of them calls NextFile,
    // which leaves kWaitInit, so the first file is not begun twice.
    if (initSeen_ && state_ == State::kWaitInit) NextFile();
}

Header Sender::Binary(uint8_t type, uint32_t position) const {
    Header header = Header::At(type, position);
    header.form = crc32_ ? kBin32 : kBin16;
    return header;
}

void Sender::NextFile() {
    if (!source_.Next(file_)) {
        SendFin();
        return;
    }
    open_ = true;
    offset_ = 0;
    askedFrom_ = 0;
    read_.clear();
    readFrom_ = 0;
    readEnd_ = false;
    SendFileHeader();
}

// ZFILE and its subpacket: the name, NUL, then size, time (octal) and mode (octal).
void Sender::SendFileHeader() {
    state_ = State::kWaitPosition;
    Header header = Binary(kZfile, 0);
    header.bytes[3] = kBinaryConversion;
    writer_.Binary(header);
    char info[64];
    // At most 20 + 1 + 21 + 1 + 11 + 2 = 56 characters, so info is never cut and length is what it
    // holds. Size 1024, time 15 and mode 0100644 give "1024 17 100644 0".
    const int length = std::snprintf(
        info, sizeof info, "%llu %llo %lo 0", static_cast<unsigned long long>(file_.size),
        static_cast<unsigned long long>(file_.modified < 0 ? 0 : file_.modified),
        static_cast<unsigned long>(file_.mode));
    std::vector<uint8_t> data(file_.name.begin(), file_.name.end());
    data.push_back(0);
    data.insert(data.end(), info, info + length);
    data.push_back(0);
    writer_.Subpacket(data.data(), data.size(), kCrcWait, crc32_);
}

void Sender::SendFrom(uint32_t position) {
    offset_ = position;
    segmentFrom_ = position;
    acked_ = position;
    wire_ = wireAcked_ = wireAsked_ = 0;
    asked_.clear();
    state_ = State::kStreaming;
    writer_.Binary(Binary(kZdata, position));
}

void Sender::SendEof() {
    state_ = State::kWaitEofAnswer;
    writer_.Binary(Binary(kZeof, static_cast<uint32_t>(offset_)));
}

void Sender::SendFin() {
    state_ = State::kWaitFin;
    writer_.Hex(Header::At(kZfin, 0));
}

void Sender::CloseFile(SentResult result) {
    // The test of open_ lets Abandon come after a file was closed without closing it twice.
    if (open_) source_.Close(result);
    open_ = false;
}

// The file's bytes from offset_ on, read ahead: how many there are at data (0 at the file's
// end), or -1 when the file cannot be read.
long Sender::ReadAhead(const uint8_t*& data) {
    const uint64_t readTo = readFrom_ + read_.size();
    if (offset_ < readFrom_ || offset_ > readTo || (offset_ == readTo && !readEnd_)) {
        read_.resize(kReadSize);
        const long count = source_.Read(offset_, read_.data(), kReadSize);
        if (count < 0) return -1;
        read_.resize(static_cast<size_t>(count));
        readFrom_ = offset_;
        readEnd_ = read_.size() < kReadSize;
    }
    data = read_.data() + (offset_ - readFrom_);
    return static_cast<long>(readFrom_ + read_.size() - offset_);
}

void Sender::Pump(size_t room) {
    std::vector<uint8_t>& out = Outgoing();
    while (Streaming() && out.size() < room) {
        const uint8_t* data = nullptr;
        const long ahead = ReadAhead(data);
        if (ahead < 0) {
            Fail("the file cannot be read");
            return;
        }
        uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(ahead), kSubpacketSend);
        if (segment_ > 0) count = std::min(count, segmentFrom_ + segment_ - offset_);
        const uint8_t end = SubpacketEnd(count);
        const size_t before = out.size();
        writer_.Subpacket(data, static_cast<size_t>(count), end, crc32_);
        offset_ += count;
        wire_ += out.size() - before;
        if (end == kCrcQ) {
            asked_.push_back({offset_, wire_});
            wireAsked_ = wire_;
        }
        if (end == kCrcEnd) {
            SendEof();
        } else if (end == kCrcWait) {
            state_ = State::kWaitAck;
        }
    }
}

// How the subpacket of count bytes from offset_ ends: the file's last, a segment's last, one
// that asks for a ZACK (the first an eighth of the window after the last such, or one that
// may fill the window, each byte escaped), or one the data goes on after.
uint8_t Sender::SubpacketEnd(uint64_t count) const {
    const uint64_t to = offset_ + count;
    if (readEnd_ && to == readFrom_ + read_.size()) return kCrcEnd;
    if (segment_ > 0 && to == segmentFrom_ + segment_) return kCrcWait;
    const bool due = wire_ - wireAsked_ >= kWindow / 8;
    const bool mayFill = wire_ + 2 * count + kSubpacketTrailerMost - wireAcked_ >= kWindow;
    return due || mayFill ? kCrcQ : kCrcGo;
}

// The receiver has the data before position: the window moves on to the last ZCRCQ it covers.
void Sender::Acknowledged(uint32_t position) {
    acked_ = position;
    while (!asked_.empty() && asked_.front().position <= position) {
        wireAcked_ = asked_.front().wire;
        asked_.pop_front();
    }
}

// What the receiver can do: its checks and how much it takes at a time.
void Sender::TakeInit(const Header& header) {
    crc32_ = (header.Zf0() & kCanCrc32) != 0;
    const uint32_t bufferLength = header.bytes[0] | header.bytes[1] << 8;
    constexpr uint8_t kOverlaps = kCanFullDuplex | kCanOverlapIo;
    const bool overlaps = (header.Zf0() & kOverlaps) == kOverlaps;
    segment_ = bufferLength > 0 ? bufferLength : overlaps ? 0 : kSubpacketSend;
}

void Sender::OnHeader(const Header& header) {
    switch (header.type) {
        case kZrinit:
            TakeInit(header);
            if (state_ == State::kWaitEofAnswer) {
                Progressed();
                CloseFile(SentResult::kSent);
                NextFile();
            } else if (state_ == State::kWaitInit && !initSeen_) {
                initSeen_ = true;
                if (started_) NextFile();
            }
            return;  // a ZRINIT the host repeated while it waited
        case kZrpos:
            if (!open_ || state_ == State::kWaitFin) return;
            // The first answer to ZFILE, or one past the last: the data gets on. Any other
            // asks for data again that went wrong.
            if (state_ == State::kWaitPosition || header.Position() > askedFrom_) {
                Progressed();
            } else if (!CountError()) {
                return;
            }
            askedFrom_ = header.Position();
            SendFrom(header.Position());
            return;
        case kZack:
            // The window moves on; after a segment, the next goes.
            if (state_ == State::kStreaming && header.Position() > acked_ &&
                header.Position() <= offset_) {
                Acknowledged(header.Position());
                Progressed();
            }
            if (state_ != State::kWaitAck || header.Position() != offset_) return;
            Progressed();
            SendFrom(static_cast<uint32_t>(offset_));
            return;
        case kZskip:
            if (state_ != State::kWaitPosition) return;
            Progressed();
            CloseFile(SentResult::kSkipped);
            NextFile();
            return;
        case kZnak:
            Resend();
            return;
        case kZfin:
            if (state_ != State::kWaitFin) return;
            Outgoing().push_back('O');
            Outgoing().push_back('O');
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

void Sender::OnBadFrame() {
    CountError();
}

void Sender::Resend() {
    switch (state_) {
        case State::kWaitPosition:
            SendFileHeader();
            return;
        case State::kWaitAck:  // the segment or its ZACK went missing: it goes again
            SendFrom(static_cast<uint32_t>(segmentFrom_));
            return;
        case State::kStreaming:  // the window is full and no ZACK came: from the last one on
            if (WindowFull()) SendFrom(static_cast<uint32_t>(acked_));
            return;
        case State::kWaitEofAnswer:
            SendEof();
            return;
        case State::kWaitFin:
            SendFin();
            return;
        default:
            return;
    }
}

void Sender::Abandon() {
    CloseFile(SentResult::kIncomplete);
}

}  // namespace zmodem
