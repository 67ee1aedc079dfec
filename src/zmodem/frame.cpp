#include "zmodem/frame.h"

#include <algorithm>

#include "zmodem/crc.h"

namespace zmodem {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kDle = 0x10;

// The header's type and four bytes, as the CRC covers them.
std::array<uint8_t, 5> Covered(const Header& header) {
    return {header.type, header.bytes[0], header.bytes[1], header.bytes[2], header.bytes[3]};
}

constexpr bool IsFlowControl(uint8_t byte) {
    const uint8_t low = byte & 0x7F;
    return low == kXon || low == kXoff;
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Headers followed by a data subpacket.
bool CarriesData(uint8_t type) {
    return type == kZfile || type == kZdata || type == kZsinit || type == kZcommand;
}

// Bytes that Escaper::Put(byte) may escape: [1] with escapeControls.
constexpr std::array<std::array<bool, 256>, 2> MakeMayEscape() {
    std::array<std::array<bool, 256>, 2> may{};
    for (int byte = 0; byte < 256; ++byte) {
        const int low = byte & 0x7F;
        may[0][byte] = low == kZdle || low == kDle || low == kXon || low == kXoff || low == kCr;
        may[1][byte] = low < 0x20;
    }
    return may;
}

constexpr auto kMayEscape = MakeMayEscape();

// Inside a subpacket's data, the bytes FrameReader::Take does more with than add them.
constexpr std::array<bool, 256> MakeDataStops() {
    std::array<bool, 256> stops{};
    for (int byte = 0; byte < 256; ++byte)
        stops[byte] = byte == kZdle || IsFlowControl(static_cast<uint8_t>(byte));
    return stops;
}

constexpr auto kDataStops = MakeDataStops();

uint32_t LittleEndian(const uint8_t* bytes) {
    // The top byte is widened to unsigned before its shift, as 0x80 or more would not fit a signed
    // int there; the other three fit.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

Header Header::At(uint8_t type, uint32_t position) {
    Header header;
    header.type = type;
    // Lowest byte first: position 0x1234 is stored as 34h, 12h, 0, 0, and Position() reads it back
    // in that order.
    for (int i = 0; i < 4; ++i) header.bytes[i] = static_cast<uint8_t>(position >> (8 * i));
    return header;
}

Header Header::Flags(uint8_t type, uint8_t zf0) {
    Header header;
    header.type = type;
    // The flag byte takes the last place, where a position would hold its highest bits.
    header.bytes[3] = zf0;
    return header;
}

uint32_t Header::Position() const {
    return LittleEndian(bytes.data());
}

void Escaper::Put(std::vector<uint8_t>& out, uint8_t byte) {
    const uint8_t low = byte & 0x7F;
    bool escape = low == kZdle || low == kDle || low == kXon || low == kXoff || byte == kCr;
    if (low == kCr && (previous_ & 0x7F) == '@') escape = true;
    if (controls_ && low < 0x20) escape = true;
    if (escape) {
        out.push_back(kZdle);
        out.push_back(byte ^ 0x40);
    } else {
        out.push_back(byte);
    }
    previous_ = byte;
}

void Escaper::Put(std::vector<uint8_t>& out, const uint8_t* data, size_t length) {
    const std::array<bool, 256>& may = kMayEscape[controls_ ? 1 : 0];
    size_t i = 0;
    while (i < length) {
        size_t run = i;
        while (run < length && !may[data[run]]) ++run;
        out.insert(out.end(), data + i, data + run);
        if (run == length) break;
        if (run > i) previous_ = data[run - 1];
        Put(out, data[run]);
        i = run + 1;
    }
    if (length > 0) previous_ = data[length - 1];
}

void FrameWriter::Hex(const Header& header) {
    const auto covered = Covered(header);
    const uint16_t crc = Crc16(covered.data(), covered.size());
    // Nothing in a hex header passes through the escaper: its digits are printable, and the
    // lead-in must stay raw for a reader to find it.
    out_.insert(out_.end(), {kZpad, kZpad, kZdle, kHex});
    auto putHex = [this](uint8_t byte) {
        out_.push_back(static_cast<uint8_t>(kHexDigits[byte >> 4]));
        out_.push_back(static_cast<uint8_t>(kHexDigits[byte & 0x0F]));
    };
    for (const uint8_t byte : covered) putHex(byte);
    putHex(static_cast<uint8_t>(crc >> 8));
    putHex(static_cast<uint8_t>(crc & 0xFF));
    out_.push_back(kCr);
    out_.push_back(kLf | 0x80);
    if (header.type != kZack && header.type != kZfin) out_.push_back(kXon);
}

void FrameWriter::Binary(const Header& header) {
    const auto covered = Covered(header);
    // Any form but kBin32 goes out as kBin16, in step with the choice of CRC below.
    out_.insert(out_.end(), {kZpad, kZdle, header.form == kBin32 ? kBin32 : kBin16});
    for (const uint8_t byte : covered) escaper_.Put(out_, byte);
    if (header.form == kBin32) {
        const uint32_t crc = Crc32(covered.data(), covered.size());
        // CRC-32 travels lowest byte first, CRC-16 highest first; the reader puts them together in
        // the same orders.
        for (int i = 0; i < 4; ++i) escaper_.Put(out_, static_cast<uint8_t>(crc >> (8 * i)));
    } else {
        const uint16_t crc = Crc16(covered.data(), covered.size());
        escaper_.Put(out_, static_cast<uint8_t>(crc >> 8));
        escaper_.Put(out_, static_cast<uint8_t>(crc & 0xFF));
    }
}

void FrameWriter::Subpacket(const uint8_t* data, size_t length, uint8_t end, bool crc32) {
    escaper_.Put(out_, data, length);
    out_.push_back(kZdle);
    out_.push_back(end);
    if (crc32) {
        const uint32_t crc = ~Crc32Update(Crc32Update(0xFFFFFFFFu, data, length), end);
        for (int i = 0; i < 4; ++i) escaper_.Put(out_, static_cast<uint8_t>(crc >> (8 * i)));
    } else {
        const uint16_t crc = Crc16Update(Crc16Update(0, data, length), end);
        escaper_.Put(out_, static_cast<uint8_t>(crc >> 8));
        escaper_.Put(out_, static_cast<uint8_t>(crc & 0xFF));
    }
    if (end == kCrcWait) out_.push_back(kXon);
}

void FrameReader::SeekHeader() {
    state_ = State::kSeek;
    escaped_ = false;
    data_.clear();
}

// A frame gone wrong: back to looking for a header, with the byte that broke it perhaps the
// start of the next one.
FrameReader::Event FrameReader::Fail(Event event, uint8_t byte) {
    SeekHeader();
    if (byte == kZpad) state_ = State::kPad;
    return event;
}

FrameReader::Event FrameReader::Take(uint8_t byte) {
    // The data of a finished subpacket is kept until the next byte arrives, so the caller can read
    // it after kData is returned.
    if (clearData_) {
        data_.clear();
        clearData_ = false;
    }
    // Counted ahead of the states, so an abort is noticed even inside a frame; any other byte
    // starts the count again.
    cans_ = byte == kCan ? cans_ + 1 : 0;
    if (cans_ >= kAbortCans) {
        cans_ = 0;
        SeekHeader();
        return Event::kAbort;
    }
    switch (state_) {
        case State::kSeek:
            if (byte == kZpad) state_ = State::kPad;
            return Event::kNone;
        case State::kPad:
            if (byte == kZdle) {
                state_ = State::kForm;
            } else if (byte != kZpad) {
                state_ = State::kSeek;
            }
            return Event::kNone;
        case State::kForm:
            rawCount_ = 0;
            escaped_ = false;
            if (byte == kHex) {
                state_ = State::kHex;
                // Fourteen digits make seven bytes: the type, the four header bytes and a CRC-16.
                rawNeeded_ = 14;
            } else if (byte == kBin16 || byte == kBin32) {
                state_ = State::kBinary;
                crc32_ = byte == kBin32;
                // Five covered bytes plus a CRC of four or two, counted after the escapes are
                // undone.
                rawNeeded_ = crc32_ ? 9 : 7;
            } else {
                return Fail(Event::kNone, byte);
            }
            header_.form = byte;
            return Event::kNone;
        case State::kHex:
            return TakeHex(byte);
        default:
            return TakeEscaped(byte);
    }
}

size_t FrameReader::TakeRun(const uint8_t* data, size_t length) {
    if (state_ != State::kData || escaped_) return 0;
    if (clearData_) {
        data_.clear();
        clearData_ = false;
    }
    const size_t start = data_.size();
    const size_t room = std::min(length, static_cast<size_t>(kSubpacketMax) - start);
    data_.resize(start + room);  // the most it can grow by; cut to what came below
    uint8_t* const out = data_.data() + start;
    size_t in = 0;
    size_t added = 0;
    while (added < room && in < length) {
        const uint8_t byte = data[in];
        if (!kDataStops[byte]) {
            out[added++] = byte;
            ++in;
            continue;
        }
        if (byte != kZdle || in + 1 == length) break;
        const uint8_t next = data[in + 1];
        if ((next & 0x60) == 0x40) {
            out[added++] = next ^ 0x40;
        } else if (next == kRub0 || next == kRub1) {
            out[added++] = next == kRub0 ? 0x7F : 0xFF;
        } else {
            break;
        }
        in += 2;
    }
    data_.resize(start + added);
    if (in > 0) cans_ = 0;  // the last byte taken was no CAN
    return in;
}

FrameReader::Event FrameReader::TakeHex(uint8_t byte) {
    if (HexValue(byte) < 0) return Fail(Event::kBadHeader, byte);
    raw_[rawCount_++] = byte;
    if (rawCount_ < rawNeeded_) return Event::kNone;
    // Decoded in place: byte i comes from digits 2i and 2i + 1, so no digit is overwritten before
    // it is read. '4' and '1' become 0x41.
    for (int i = 0; i < 7; ++i)
        raw_[i] = static_cast<uint8_t>(HexValue(raw_[2 * i]) << 4 | HexValue(raw_[2 * i + 1]));
    rawCount_ = 7;
    return HeaderComplete();
}

// A byte of a binary header, a subpacket or its CRC: ZDLE escapes are undone, and XON and
// XOFF, which a link's flow control may add, are dropped.
FrameReader::Event FrameReader::TakeEscaped(uint8_t byte) {
    if (IsFlowControl(byte)) return Event::kNone;
    if (!escaped_) {
        if (byte == kZdle) {
            escaped_ = true;
            return Event::kNone;
        }
        return TakeDecoded(byte, false);
    }
    escaped_ = false;
    if (byte == kCan) {  // ZDLE CAN: the start of an abort, counted above
        // Still escaped, so a run of CANs is never stored as data while it grows towards
        // kAbortCans.
        escaped_ = true;
        return Event::kNone;
    }
    if (IsFrameEnd(byte)) return TakeDecoded(byte, true);
    if (byte == kRub0) return TakeDecoded(0x7F, false);
    if (byte == kRub1) return TakeDecoded(0xFF, false);
    // Accepts 0x40-0x5F and 0xC0-0xDF, which stand for the control codes 0x00-0x1F and 0x80-0x9F;
    // what is left is no valid escape.
    if ((byte & 0x60) == 0x40) return TakeDecoded(byte ^ 0x40, false);
    return Fail(state_ == State::kBinary ? Event::kBadHeader : Event::kBadData, byte);
}

FrameReader::Event FrameReader::TakeDecoded(uint8_t byte, bool frameEnd) {
    if (state_ == State::kData) {
        if (frameEnd) {
            // The end byte is kept because the CRC covers it and because it decides what follows
            // the subpacket.
            end_ = byte;
            state_ = State::kDataCrc;
            rawCount_ = 0;
            rawNeeded_ = crc32_ ? 4 : 2;
            return Event::kNone;
        }
        // Checked before storing: exactly kSubpacketMax bytes are accepted, and one more fails the
        // subpacket.
        if (data_.size() >= static_cast<size_t>(kSubpacketMax)) return Fail(Event::kBadData, byte);
        data_.push_back(byte);
        return Event::kNone;
    }
    // An end marker is valid only in data; within a header or a CRC it means that bytes were lost
    // or damaged.
    if (frameEnd) return Fail(state_ == State::kBinary ? Event::kBadHeader : Event::kBadData, byte);
    raw_[rawCount_++] = byte;
    if (rawCount_ < rawNeeded_) return Event::kNone;
    return state_ == State::kBinary ? HeaderComplete() : SubpacketComplete();
}

FrameReader::Event FrameReader::HeaderComplete() {
    header_.type = raw_[0];
    for (int i = 0; i < 4; ++i) header_.bytes[i] = raw_[1 + i];
    bool good;
    if (header_.form == kBin32) {
        good = Crc32(raw_, 5) == LittleEndian(raw_ + 5);
    } else {
        good = Crc16(raw_, 5) == (raw_[5] << 8 | raw_[6]);
    }
    // Resets first, so a bad header leaves the reader seeking; a good one that carries data then
    // moves on to kData.
    SeekHeader();
    if (!good) return Event::kBadHeader;
    if (CarriesData(header_.type)) {
        state_ = State::kData;
        // Data after a hex header is checked with CRC-16, like data after a kBin16 one.
        crc32_ = header_.form == kBin32;
    }
    return Event::kHeader;
}

FrameReader::Event FrameReader::SubpacketComplete() {
    bool good;
    if (crc32_) {
        const uint32_t crc = Crc32Update(0xFFFFFFFFu, data_.data(), data_.size());
        good = ~Crc32Update(crc, end_) == LittleEndian(raw_);
    } else {
        const uint16_t crc = Crc16Update(0, data_.data(), data_.size());
        good = Crc16Update(crc, end_) == (raw_[0] << 8 | raw_[1]);
    }
    if (!good) {
        SeekHeader();
        return Event::kBadData;
    }
    state_ = end_ == kCrcEnd || end_ == kCrcWait ? State::kSeek : State::kData;
    clearData_ = true;
    return Event::kData;
}

}  // namespace zmodem
