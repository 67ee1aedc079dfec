#include "tests/support/frames.h"

#include <algorithm>

namespace testing_support {

namespace {

void Put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void Put32(Bytes& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value >> 16));
    Put16(out, static_cast<uint16_t>(value));
}

void PutMac(Bytes& out, const Mac& mac) {
    out.insert(out.end(), mac.b, mac.b + 6);
}

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(Get16(p)) << 16 | Get16(p + 2);
}

// Returns an unfolded sum for use as InternetChecksum's initial value. The addresses are added as
// 16-bit halves, which leaves ample room in 32 bits before the carries are folded.
uint32_t PseudoHeaderSum(uint32_t source, uint32_t destination, uint8_t protocol, size_t length) {
    return (source >> 16) + (source & 0xFFFF) + (destination >> 16) + (destination & 0xFFFF) +
           protocol + static_cast<uint32_t>(length);
}

}  // namespace

uint16_t InternetChecksum(const uint8_t* bytes, size_t length, uint32_t initial) {
    uint32_t sum = initial;
    for (size_t i = 0; i + 1 < length; i += 2) sum += Get16(bytes + i);
    // An odd last byte counts as the high half of a word padded with zero, so 0x70 adds 0x7000.
    // The carries are then folded back in until the sum fits 16 bits: FF FF 00 02 sums to 0x10001,
    // folds to 0x0002 and gives 0xFFFD.
    if (length % 2) sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

Bytes EthernetFrame(const Mac& destination, const Mac& source, uint16_t type,
                    const Bytes& payload) {
    Bytes frame;
    PutMac(frame, destination);
    PutMac(frame, source);
    Put16(frame, type);
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes ArpReply(const Mac& senderMac, uint32_t senderIp, const Mac& targetMac, uint32_t targetIp) {
    Bytes arp;
    Put16(arp, 1);       // Ethernet
    Put16(arp, 0x0800);  // IPv4
    arp.push_back(6);
    arp.push_back(4);
    Put16(arp, 2);  // reply
    PutMac(arp, senderMac);
    Put32(arp, senderIp);
    PutMac(arp, targetMac);
    Put32(arp, targetIp);
    return EthernetFrame(targetMac, senderMac, kTypeArp, arp);
}

Bytes Ipv4Packet(uint32_t source, uint32_t destination, uint8_t protocol, const Bytes& payload) {
    Bytes ip;
    // Version 4 and a header of five 32-bit words, which is 20 bytes without options.
    ip.push_back(0x45);
    ip.push_back(0);
    Put16(ip, static_cast<uint16_t>(20 + payload.size()));
    Put16(ip, 0x1234);  // identification
    Put16(ip, 0x4000);  // don't fragment
    ip.push_back(64);
    ip.push_back(protocol);
    Put16(ip, 0);
    Put32(ip, source);
    Put32(ip, destination);
    // The payload is appended only afterwards because the IPv4 checksum covers the header alone.
    const uint16_t checksum = InternetChecksum(ip.data(), ip.size());
    ip[10] = static_cast<uint8_t>(checksum >> 8);
    ip[11] = static_cast<uint8_t>(checksum);
    ip.insert(ip.end(), payload.begin(), payload.end());
    return ip;
}

Bytes TcpBytes(const TcpSegment& s, uint32_t source, uint32_t destination) {
    Bytes tcp;
    Put16(tcp, s.sourcePort);
    Put16(tcp, s.destinationPort);
    Put32(tcp, s.seq);
    Put32(tcp, s.ack);
    Bytes options;
    if (s.mssOption) {
        options.push_back(2);
        options.push_back(4);
        Put16(options, s.mssOption);
    }
    if (s.sackPermitted) options.insert(options.end(), {1, 1, 4, 2});
    if (!s.sackBlocks.empty()) {
        options.insert(options.end(), {1, 1, 5, static_cast<uint8_t>(2 + 8 * s.sackBlocks.size())});
        for (auto [left, right] : s.sackBlocks) {
            Put32(options, left);
            Put32(options, right);
        }
    }
    const size_t headerWords = 5 + options.size() / 4;
    tcp.push_back(static_cast<uint8_t>(headerWords << 4));
    tcp.push_back(s.flags);
    Put16(tcp, s.window);
    Put16(tcp, 0);  // checksum
    Put16(tcp, 0);  // urgent pointer
    tcp.insert(tcp.end(), options.begin(), options.end());
    tcp.insert(tcp.end(), s.data.begin(), s.data.end());
    const uint16_t checksum = InternetChecksum(
        tcp.data(), tcp.size(), PseudoHeaderSum(source, destination, kProtoTcp, tcp.size()));
    tcp[16] = static_cast<uint8_t>(checksum >> 8);
    tcp[17] = static_cast<uint8_t>(checksum);
    return tcp;
}

void SetTransportChecksum(Bytes& segment, uint8_t protocol, uint32_t source, uint32_t destination) {
    // Offset of the checksum field within the segment; 0 marks a protocol that is left alone.
    const size_t at = protocol == kProtoTcp ? 16 : protocol == kProtoUdp ? 6 : 0;
    if (at == 0 || segment.size() < at + 2) return;
    // The old checksum must not count towards the new one.
    segment[at] = segment[at + 1] = 0;
    const uint16_t checksum =
        InternetChecksum(segment.data(), segment.size(),
                         PseudoHeaderSum(source, destination, protocol, segment.size()));
    segment[at] = static_cast<uint8_t>(checksum >> 8);
    segment[at + 1] = static_cast<uint8_t>(checksum);
}

Bytes UdpBytes(uint16_t sourcePort, uint16_t destinationPort, const Bytes& data, uint32_t source,
               uint32_t destination) {
    Bytes udp;
    Put16(udp, sourcePort);
    Put16(udp, destinationPort);
    Put16(udp, static_cast<uint16_t>(8 + data.size()));
    Put16(udp, 0);
    udp.insert(udp.end(), data.begin(), data.end());
    uint16_t checksum = InternetChecksum(
        udp.data(), udp.size(), PseudoHeaderSum(source, destination, kProtoUdp, udp.size()));
    // In UDP over IPv4 a zero field means that no checksum was computed, so a computed zero is
    // sent as its one's complement equal, 0xFFFF.
    if (checksum == 0) checksum = 0xFFFF;
    udp[6] = static_cast<uint8_t>(checksum >> 8);
    udp[7] = static_cast<uint8_t>(checksum);
    return udp;
}

Bytes IcmpBytes(uint8_t type, uint8_t code, const Bytes& body, bool badChecksum) {
    Bytes icmp(8 + body.size(), 0);
    icmp[0] = type;
    icmp[1] = code;
    std::copy(body.begin(), body.end(), icmp.begin() + 8);
    // ICMP over IPv4 has no pseudo header, so the addresses play no part here.
    uint16_t checksum = InternetChecksum(icmp.data(), icmp.size());
    // XOR with a nonzero constant is sure to change the value.
    if (badChecksum) checksum = static_cast<uint16_t>(checksum ^ 0x5A5A);
    icmp[2] = static_cast<uint8_t>(checksum >> 8);
    icmp[3] = static_cast<uint8_t>(checksum);
    return icmp;
}

bool ReadIpv4(const Bytes& frame, SentIpv4* packet) {
    // 34 bytes are the Ethernet header (14) plus the shortest IPv4 header (20), so the fixed
    // fields below can be read.
    if (frame.size() < 34 || Get16(&frame[12]) != kTypeIpv4) return false;
    const uint8_t* ip = &frame[14];
    const size_t headerLength = (ip[0] & 0x0F) * 4u;
    const size_t total = Get16(ip + 2);
    // The end comes from the IP total length, not the frame size, so Ethernet padding stays out of
    // the payload: a 60-byte frame with total 40 and a 20-byte header yields 20 bytes.
    if (total < headerLength || 14 + total > frame.size()) return false;
    packet->source = Get32(ip + 12);
    packet->destination = Get32(ip + 16);
    packet->protocol = ip[9];
    packet->header.assign(ip, ip + headerLength);
    packet->payload.assign(ip + headerLength, ip + total);
    return true;
}

bool ReadTcp(const Bytes& frame, TcpSegment* segment) {
    SentIpv4 packet;
    if (!ReadIpv4(frame, &packet) || packet.protocol != kProtoTcp || packet.payload.size() < 20)
        return false;
    const uint8_t* tcp = packet.payload.data();
    const size_t headerLength = (tcp[12] >> 4) * 4u;
    if (headerLength > packet.payload.size()) return false;
    *segment = TcpSegment{};
    segment->sourcePort = Get16(tcp);
    segment->destinationPort = Get16(tcp + 2);
    segment->seq = Get32(tcp + 4);
    segment->ack = Get32(tcp + 8);
    segment->flags = tcp[13];
    segment->window = Get16(tcp + 14);
    // Options start after the fixed 20 bytes. The bound keeps the length byte at i + 1 inside the
    // header. Kind 0 ends the list and kind 1 is a single byte without a length.
    for (size_t i = 20; i + 1 < headerLength;) {
        const uint8_t kind = tcp[i];
        if (kind == 0) break;
        if (kind == 1) {
            ++i;
            continue;
        }
        // The option's value follows its kind and length bytes: 02 04 05 B4 gives 1460.
        if (kind == 2 && i + 4 <= headerLength) segment->mssOption = Get16(tcp + i + 2);
        // A length of zero still advances by one, otherwise the loop would never end.
        i += tcp[i + 1] ? tcp[i + 1] : 1;
    }
    segment->data.assign(tcp + headerLength, tcp + packet.payload.size());
    return true;
}

bool IsArpRequestFor(const Bytes& frame, uint32_t address) {
    // ARP follows the 14-byte Ethernet header: the operation is at 14 + 6 and the target address
    // at 14 + 24, ending at byte 42.
    return frame.size() >= 42 && Get16(&frame[12]) == kTypeArp && Get16(&frame[20]) == 1 &&
           Get32(&frame[38]) == address;
}

// The frame must hold at least 12 bytes; nothing is checked here.
Mac SourceMac(const Bytes& frame) {
    Mac mac{};
    for (int i = 0; i < 6; ++i) mac.b[i] = frame[6 + i];
    return mac;
}

}  // namespace testing_support
