// SLIP framing (RFC 1055): IP packets on a serial line, each between END bytes, with END and
// ESC inside a packet sent as two-byte escapes. No platform calls: the serial driver and the
// tests' line bridge share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wattcp {

constexpr uint8_t kSlipEnd = 0xC0;
constexpr uint8_t kSlipEsc = 0xDB;
constexpr uint8_t kSlipEscEnd = 0xDC;  // after ESC: a data byte END
constexpr uint8_t kSlipEscEsc = 0xDD;  // after ESC: a data byte ESC
// The longest packet taken from the line, the stack's largest MTU.
constexpr int kSlipMtu = 1500;

// Appends the packet as it goes on the line: an END first (it ends whatever line noise came
// before), the bytes escaped, an END.
void SlipEncode(const uint8_t* packet, size_t length, std::vector<uint8_t>& out);

// Takes the line's bytes as they come and hands on each whole packet. A frame longer than
// kSlipMtu or with an ESC before anything but ESC_END or ESC_ESC is dropped at its END;
// empty frames (END runs) give nothing.
class SlipDecoder {
  public:
    using PacketSink = void (*)(const uint8_t* packet, int length);

    void Feed(const uint8_t* bytes, size_t count, PacketSink sink);
    // Frames dropped as broken or too long, since the start.
    unsigned long Dropped() const { return dropped_; }

  private:
    void EndFrame(PacketSink sink);
    void Take(uint8_t byte);

    uint8_t packet_[kSlipMtu];
    int length_ = 0;
    bool escaped_ = false;
    bool broken_ = false;
    unsigned long dropped_ = 0;
};

}  // namespace wattcp
