// ZMODEM's frames on the wire: headers in their three forms (hex, binary with CRC-16, binary
// with CRC-32), data subpackets, and the ZDLE escaping of both. FrameWriter appends frames to
// the bytes to send; FrameReader takes received bytes one at a time and says when a header,
// a subpacket or the abort is complete, and takes the plain runs of a subpacket's data a span
// at a time. The span paths give what the byte paths give (fuzz/zmodem_frames holds them so).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zmodem/protocol.h"

namespace zmodem {

struct Header {
    uint8_t type = 0;
    // As on the wire: a position's bytes from its lowest (P0..P3), or the flags ZF3..ZF0.
    std::array<uint8_t, 4> bytes{};
    uint8_t form = kHex;  // kHex, kBin16 or kBin32: how it came or is to go

    static Header At(uint8_t type, uint32_t position);
    static Header Flags(uint8_t type, uint8_t zf0);
    uint32_t Position() const;
    uint8_t Zf0() const { return bytes[3]; }
};

// Whether a byte goes out as ZDLE and the byte with bit 6 flipped: always ZDLE, DLE, XON and
// XOFF (with or without bit 7), every CR (a Telnet link not in BINARY takes CR LF and CR NUL
// as a CR alone) and one with bit 7 after "@" (the Telnet-style escape "@ CR" of some links),
// and with escapeControls every byte below 20h and from 80h to 9Fh.
class Escaper {
  public:
    explicit Escaper(bool escapeControls) : controls_(escapeControls) {}
    void EscapeControls(bool on) { controls_ = on; }
    void Put(std::vector<uint8_t>& out, uint8_t byte);
    // The bytes in turn, as Put(byte) each: the runs that need no escape are copied whole.
    void Put(std::vector<uint8_t>& out, const uint8_t* data, size_t length);

  private:
    bool controls_;
    uint8_t previous_ = 0;
};

// Appends frames to out.
class FrameWriter {
  public:
    FrameWriter(std::vector<uint8_t>& out, bool escapeControls)
        : out_(out), escaper_(escapeControls) {}
    void EscapeControls(bool on) { escaper_.EscapeControls(on); }

    // ZPAD ZPAD ZDLE B, the header and its CRC-16 in lower-case hex, CR, LF (with bit 7), and
    // XON but after ZACK and ZFIN.
    void Hex(const Header& header);
    // ZPAD ZDLE A or C, then the escaped header and its CRC (by header.form).
    void Binary(const Header& header);
    // The escaped data, ZDLE and end (kCrcEnd ... kCrcWait), the escaped CRC of both (32 bits
    // when crc32); an XON after kCrcWait.
    void Subpacket(const uint8_t* data, size_t length, uint8_t end, bool crc32);

  private:
    std::vector<uint8_t>& out_;
    Escaper escaper_;
};

class FrameReader {
  public:
    enum class Event : uint8_t {
        kNone,       // the byte was taken: a frame goes on, or it was noise between frames
        kHeader,     // header() is complete and its CRC right
        kBadHeader,  // a header whose CRC or form was wrong
        kData,       // data() and end() hold a subpacket whose CRC was right
        kBadData,    // a subpacket with a wrong CRC, a bad escape or too long
        kAbort,      // five CAN in a row
    };

    Event Take(uint8_t byte);
    // From data on, the bytes inside a subpacket's data that Take would only add to it (each
    // giving kNone): plain bytes and the ZDLE escapes of data bytes, up to the first byte Take
    // must judge (a frame end, CAN, flow control, a bad escape, one past the subpacket's bound,
    // a ZDLE last in the span). The count taken: 0 outside a subpacket's data.
    size_t TakeRun(const uint8_t* data, size_t length);
    const Header& header() const { return header_; }
    const std::vector<uint8_t>& data() const { return data_; }
    uint8_t end() const { return end_; }
    // No frame is under way: the last byte was noise, a ZPAD, or broke the frame it was in.
    bool BetweenFrames() const { return state_ == State::kSeek || state_ == State::kPad; }
    // Back to looking for a header (what came of a subpacket is dropped).
    void SeekHeader();

  private:
    enum class State : uint8_t { kSeek, kPad, kForm, kHex, kBinary, kData, kDataCrc };

    Event TakeHex(uint8_t byte);
    Event TakeEscaped(uint8_t byte);
    Event TakeDecoded(uint8_t byte, bool frameEnd);
    Event HeaderComplete();
    Event SubpacketComplete();
    Event Fail(Event event, uint8_t byte);

    State state_ = State::kSeek;
    int cans_ = 0;
    bool escaped_ = false;
    bool crc32_ = false;  // the header being read, or the subpackets after it
    uint8_t raw_[14]{};   // a header's bytes (hex: its digits) or a subpacket's CRC
    int rawCount_ = 0;
    int rawNeeded_ = 0;
    Header header_;
    std::vector<uint8_t> data_;
    uint8_t end_ = 0;
    bool clearData_ = false;  // data() was handed out: the next subpacket starts empty
};

}  // namespace zmodem
