// What the link may deliver to mivo-pd's stack while its connection opens: frames of any shape,
// IPv4 packets to the own address (TCP and UDP with a right checksum, so that lwIP answers
// them), and ICMP messages with a right checksum (also reports that quote the connection's own
// SYN), from the peer or claiming to come from the loopback net or the own address, each
// through the fake device into the stack's frame entry as a received frame comes (a TAP
// device's frames enter there too). No crash, no overrun; lwIP answers what it answers,
// nothing leaves the process.
//
// Each piece is a kind byte, two bytes for the protocol or the ICMP type and code, a length word
// and that many bytes (fewer at the end). The kind's low two bits pick the shape; with bit 2
// set the packet comes from a source that no wire may carry, picked by the bits above.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/input.h"
#include "net/transport.h"
#include "net/wattcp/wattcp.h"
#include "pc/machine.h"
#include "tests/support/fake_frame_device.h"

namespace {

using namespace testing_support;

constexpr uint32_t kOwn = 0x0A000002;   // 10.0.0.2
constexpr uint32_t kMask = 0xFFFFFF00;  // 255.255.255.0
constexpr uint32_t kPeer = 0x0A000009;  // 10.0.0.9, on the own subnet
constexpr Mac kPeerMac = {{0x02, 0x66, 0x77, 0x88, 0x99, 0xAA}};
constexpr uint16_t kLocalPort = 1025;
constexpr size_t kMaxFrame = 1514;

// The IP header and the first 8 bytes of the connection's SYN, as a report quotes them.
Bytes QuotedSyn() {
    for (const Bytes& frame : Device().sent) {
        SentIpv4 packet;
        if (ReadIpv4(frame, &packet) && packet.protocol == kProtoTcp &&
            packet.payload.size() >= 8) {
            Bytes quote = packet.header;
            quote.insert(quote.end(), packet.payload.begin(), packet.payload.begin() + 8);
            return quote;
        }
    }
    return {};
}

constexpr uint32_t kForbiddenSources[] = {0x7F000001, kOwn, 0x7F0A0B0C};

Bytes FromPeer(const Bytes& ipPacket) {
    return EthernetFrame(kDeviceMac, kPeerMac, kTypeIpv4, ipPacket);
}

Bytes Packet(uint32_t source, uint8_t protocol, Bytes segment) {
    SetTransportChecksum(segment, protocol, source, kOwn);
    return FromPeer(Ipv4Packet(source, kOwn, protocol, segment));
}

Bytes NextFrame(fuzz_support::Input& input) {
    const uint8_t kind = input.Byte();
    const uint8_t a = input.Byte(), b = input.Byte();
    size_t length = 0;
    const uint8_t* piece = input.Piece(input.Word() % (kMaxFrame + 1), &length);
    const Bytes bytes(piece, piece + length);
    constexpr size_t kSourceCount = sizeof kForbiddenSources / sizeof kForbiddenSources[0];
    const uint32_t source = (kind & 4) ? kForbiddenSources[(kind >> 3) % kSourceCount] : kPeer;
    switch (kind % 4) {
        case 0:
            return bytes;
        case 1:
            return Packet(source, a, bytes);
        case 2:
            return Packet(source, kProtoIcmp, IcmpBytes(a, b, bytes));
        default:
            return Packet(source, kProtoIcmp, IcmpBytes(a, b, QuotedSyn()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::Input input(data, size);
    pc::BootHeadless();
    StartFakeStack(kOwn, kMask, 0);
    Device().responder = AnswerArp({kPeer}, kPeerMac);
    OpenConnection(connection, kLocalPort, Ipv4Address(kPeer), 23);  // its SYN goes out, unanswered
    while (!input.Empty()) {
        Device().Inject(NextFrame(input));
        DeliverInjected();
        PollConnection(connection);
    }
    AbortConnection(connection);
    StopFakeStack();
    return 0;
}
