// Ethernet frames for the exchange tests: UDP over IPv4 built for the stack to receive, and
// read back from what it sent.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace net_test {

using Bytes = std::vector<uint8_t>;

// Turns a Udp value into the bytes of an Ethernet frame with UdpFrame, and a sent frame back into
// a Udp with UdpOf. Addresses and ports are in host order in the struct and change to network
// order only in the Put and Get helpers. UdpFrame takes both Ethernet addresses as arguments and
// does not use ethernetDestination; UdpOf fills that field in. Checksums are written but not
// verified on reading.
struct Udp {
    uint32_t source = 0, destination = 0;  // host order
    uint16_t sourcePort = 0, destinationPort = 0;
    uint8_t ethernetDestination[6] = {};
    Bytes payload;
};

inline void Put16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}
inline void Put32(uint8_t* p, uint32_t value) {
    Put16(p, value >> 16);
    Put16(p + 2, value);
}
inline uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
inline uint32_t Get32(const uint8_t* p) { return Get16(p) << 16 | Get16(p + 2); }

// Sums 16-bit words, folds the carries back in and inverts the result. The length must be even,
// and the checksum field must still be zero while summing.
inline uint16_t HeaderChecksum(const uint8_t* header, int length) {
    uint32_t sum = 0;
    for (int i = 0; i < length; i += 2) sum += Get16(header + i);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// A UDP datagram in an Ethernet frame (UDP checksum 0: none).
inline Bytes UdpFrame(const uint8_t from[6], const uint8_t to[6], const Udp& udp) {
    Bytes frame(14 + 20 + 8 + udp.payload.size());
    std::memcpy(&frame[0], to, 6);
    std::memcpy(&frame[6], from, 6);
    Put16(&frame[12], 0x0800);
    uint8_t* ip = &frame[14];
    ip[0] = 0x45;
    Put16(ip + 2, static_cast<uint32_t>(20 + 8 + udp.payload.size()));
    ip[8] = 64;
    ip[9] = 17;
    Put32(ip + 12, udp.source);
    Put32(ip + 16, udp.destination);
    // Comes after the other header fields because it covers them. Its own field is still 0 here,
    // as the vector starts zeroed.
    Put16(ip + 10, HeaderChecksum(ip, 20));
    uint8_t* u = ip + 20;
    Put16(u, udp.sourcePort);
    Put16(u + 2, udp.destinationPort);
    Put16(u + 4, static_cast<uint32_t>(8 + udp.payload.size()));
    std::memcpy(u + 8, udp.payload.data(), udp.payload.size());
    return frame;
}

// The UDP datagram a frame carries, if it is one.
inline std::optional<Udp> UdpOf(const Bytes& frame) {
    // 42 is the smallest frame with Ethernet, IPv4 and UDP headers (14 + 20 + 8); byte 23 is the
    // IP protocol, at 14 + 9.
    if (frame.size() < 42 || Get16(&frame[12]) != 0x0800 || frame[23] != 17) return std::nullopt;
    const uint8_t* ip = &frame[14];
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
    const size_t header = (ip[0] & 0x0F) * 4u;
    const uint8_t* u = ip + header;
    const size_t length = Get16(u + 4);
    if (14 + header + length > frame.size() || length < 8) return std::nullopt;
    Udp udp;
    std::memcpy(udp.ethernetDestination, &frame[0], 6);
    udp.source = Get32(ip + 12);
    udp.destination = Get32(ip + 16);
    udp.sourcePort = static_cast<uint16_t>(Get16(u));
    udp.destinationPort = static_cast<uint16_t>(Get16(u + 2));
    // Ends at the UDP length and not at the end of the frame, so padding of a short frame stays
    // out of the payload. A length under 8 was refused above, as it would put the end before the
    // start.
    udp.payload.assign(u + 8, u + length);
    return udp;
}

}  // namespace net_test
