// What a serial line may carry to mivo-pd's SLIP decoder: any bytes (escapes good and bad, END
// runs, frames far beyond the MTU), cut into reads of any size. No overrun; every packet is 1
// to kSlipMtu bytes; the cuts change nothing; each packet framed again decodes to itself.
//
// The first byte seeds the read sizes; the rest is the line.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/wattcp/slip.h"

namespace {

using Packets = std::vector<std::vector<uint8_t>>;
Packets* collecting = nullptr;

void Collect(const uint8_t* packet, int length) {
    if (length < 1 || length > wattcp::kSlipMtu) __builtin_trap();
    collecting->emplace_back(packet, packet + length);
}

Packets Decode(const uint8_t* line, size_t size, uint8_t cutSeed) {
    Packets packets;
    collecting = &packets;
    wattcp::SlipDecoder decoder;
    size_t at = 0;
    for (unsigned step = cutSeed; at < size; step = step * 37 + 11) {
        const size_t piece = cutSeed == 0 ? size : 1 + step % 97;
        const size_t length = piece < size - at ? piece : size - at;
        decoder.Feed(line + at, length, Collect);
        at += length;
    }
    return packets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* line = data + 1;
    const size_t length = size - 1;
    const Packets whole = Decode(line, length, 0);
    if (Decode(line, length, data[0] | 1) != whole) __builtin_trap();
    for (const std::vector<uint8_t>& packet : whole) {
        std::vector<uint8_t> framed;
        wattcp::SlipEncode(packet.data(), packet.size(), framed);
        if (Decode(framed.data(), framed.size(), 0) != Packets{packet}) __builtin_trap();
    }
    return 0;
}
