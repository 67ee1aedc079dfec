/*
 * Offers the source's files one after another to a receiving host, driven by the headers the host
 * answers with. The first file waits for both Start and a ZRINIT; each then goes out as ZFILE, and
 * the host's ZRPOS sets offset_ and turns streaming on. Pump reads the file into subpackets up to
 * its ZEOF, and the ZRINIT that answers this closes the file and moves to the next. When the
 * source has no more, ZFIN is sent. state_ decides which answers count and what Resend repeats.
 */
#include "zmodem/sender.h"

#include <cstdio>

namespace zmodem {
namespace {

constexpr uint8_t kBinaryConversion = 1;  // ZFILE's ZF0: the file as it is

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

void Sender::Pump(size_t room) {
    uint8_t buffer[kSubpacketSend];
    std::vector<uint8_t>& out = Outgoing();
    while (state_ == State::kStreaming && out.size() < room) {
        const long count = source_.Read(offset_, buffer, sizeof buffer);
        if (count < 0) {
            Fail("the file cannot be read");
            return;
        }
        // A short read means the end, so Read must fill the buffer until then. 2500 bytes go as
        // 1024, 1024 and 452; 2048 bytes go as two full subpackets and an empty one that carries
        // ZCRCE.
        const bool last = count < static_cast<long>(sizeof buffer);
        writer_.Subpacket(buffer, static_cast<size_t>(count), last ? kCrcEnd : kCrcGo, crc32_);
        // Must come before SendEof, which sends offset_ as the file's end.
        offset_ += static_cast<uint64_t>(count);
        if (last) SendEof();
    }
}

void Sender::OnHeader(const Header& header) {
    switch (header.type) {
        case kZrinit:
            crc32_ = (header.Zf0() & kCanCrc32) != 0;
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
            // Kept to judge the next ZRPOS: after 4096, one at 8192 is progress, but 4096 again
            // counts as an error.
            askedFrom_ = header.Position();
            SendFrom(header.Position());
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
