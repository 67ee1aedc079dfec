#include "net/wattcp/slip.h"

namespace wattcp {

void SlipEncode(const uint8_t* packet, size_t length, std::vector<uint8_t>& out) {
    out.push_back(kSlipEnd);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = packet[i];
        if (byte == kSlipEnd) {
            out.push_back(kSlipEsc);
            out.push_back(kSlipEscEnd);
        } else if (byte == kSlipEsc) {
            out.push_back(kSlipEsc);
            out.push_back(kSlipEscEsc);
        } else {
            out.push_back(byte);
        }
    }
    out.push_back(kSlipEnd);
}

void SlipDecoder::Feed(const uint8_t* bytes, size_t count, PacketSink sink) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == kSlipEnd) {
            EndFrame(sink);
        } else if (escaped_) {
            escaped_ = false;
            if (byte == kSlipEscEnd) {
                Take(kSlipEnd);
            } else if (byte == kSlipEscEsc) {
                Take(kSlipEsc);
            } else {
                broken_ = true;
            }
        } else if (byte == kSlipEsc) {
            escaped_ = true;
        } else {
            Take(byte);
        }
    }
}

// An ESC just before the END leaves the frame broken too: its last byte is lost.
void SlipDecoder::EndFrame(PacketSink sink) {
    if (broken_ || escaped_) {
        ++dropped_;
    } else if (length_ > 0) {
        sink(packet_, length_);
    }
    length_ = 0;
    escaped_ = false;
    broken_ = false;
}

void SlipDecoder::Take(uint8_t byte) {
    if (broken_) return;
    if (length_ == kSlipMtu) {
        broken_ = true;
        return;
    }
    packet_[length_++] = byte;
}

}  // namespace wattcp
