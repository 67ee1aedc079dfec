// Hand-built Ethernet frames for tests of the packet-driver stack, and readers for the frames it
// sends: ARP, IPv4 with TCP, UDP or ICMP, checksums computed as on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace testing_support {

using std::size_t;

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kTypeIpv4 = 0x0800;
constexpr uint16_t kTypeArp = 0x0806;
constexpr uint16_t kTypeIpv6 = 0x86DD;
constexpr uint8_t kProtoIcmp = 1;
constexpr uint8_t kProtoTcp = 6;
constexpr uint8_t kProtoUdp = 17;

// TCP flags.
constexpr uint8_t kFin = 0x01;
constexpr uint8_t kSyn = 0x02;
constexpr uint8_t kRst = 0x04;
constexpr uint8_t kPsh = 0x08;
constexpr uint8_t kAck = 0x10;

struct Mac {
    uint8_t b[6];
};
constexpr Mac kBroadcastMac = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// The Internet checksum of the bytes (one's complement of the one's complement sum).
uint16_t InternetChecksum(const uint8_t* bytes, size_t length, uint32_t initial = 0);

Bytes EthernetFrame(const Mac& destination, const Mac& source, uint16_t type, const Bytes& payload);
// An ARP reply from sender (mac, ip) to target (mac, ip).
Bytes ArpReply(const Mac& senderMac, uint32_t senderIp, const Mac& targetMac, uint32_t targetIp);
// An IPv4 packet (header checksum set) carrying payload.
Bytes Ipv4Packet(uint32_t source, uint32_t destination, uint8_t protocol, const Bytes& payload);

struct TcpSegment {
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    uint32_t seq = 0;
    uint32_t ack = 0;
    uint8_t flags = 0;
    uint16_t window = 0xFFFF;
    uint16_t mssOption = 0;  // 0: none
    bool sackPermitted = false;
    std::vector<std::pair<uint32_t, uint32_t>> sackBlocks;  // [left, right) each
    Bytes data;
};
// The TCP segment's bytes with its checksum over the pseudo header of source and destination.
Bytes TcpBytes(const TcpSegment& segment, uint32_t source, uint32_t destination);
Bytes UdpBytes(uint16_t sourcePort, uint16_t destinationPort, const Bytes& data, uint32_t source,
               uint32_t destination);
// Sets the checksum field of TCP or UDP bytes (any content) as the pseudo header of source and
// destination makes it; other protocols, and bytes too short for the field, are left as they are.
void SetTransportChecksum(Bytes& segment, uint8_t protocol, uint32_t source, uint32_t destination);
// An ICMP message (type, code, 4 bytes of rest-of-header zero, body); a wrong checksum when
// asked.
Bytes IcmpBytes(uint8_t type, uint8_t code, const Bytes& body, bool badChecksum = false);

// What a frame the stack sent holds.
struct SentIpv4 {
    uint32_t source = 0;
    uint32_t destination = 0;
    uint8_t protocol = 0;
    Bytes header;   // the IP header
    Bytes payload;  // after it
};
bool ReadIpv4(const Bytes& frame, SentIpv4* packet);
bool ReadTcp(const Bytes& frame, TcpSegment* segment);
// An ARP request asking for this address.
bool IsArpRequestFor(const Bytes& frame, uint32_t address);
Mac SourceMac(const Bytes& frame);

}  // namespace testing_support
