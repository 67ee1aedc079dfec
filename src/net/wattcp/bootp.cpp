#include "net/wattcp/bootp.h"

#include <lwip/pbuf.h>
#include <lwip/udp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "net/wattcp/lwip_address.h"
#include "net/wattcp/messages.h"
#include "net/wattcp/packet_driver.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wire.h"
#include "tunables.h"

namespace wattcp {

namespace {

// Offsets of the fixed part (RFC 951).
constexpr int kOp = 0, kHtype = 1, kHlen = 2, kXid = 4, kSecs = 8, kYiaddr = 16, kChaddr = 28;
constexpr int kVendor = 236;
constexpr int kFixedPartSize = kVendor;
constexpr uint8_t kBootRequest = 1, kBootReply = 2;
constexpr uint8_t kMagicCookie[4] = {99, 130, 83, 99};  // RFC 1048

enum VendorTag : uint8_t {
    kTagPad = 0,
    kTagSubnetMask = 1,
    kTagRouter = 3,
    kTagNameServer = 6,
    kTagCookieServer = 8,
    kTagHostName = 12,
    kTagEnd = 255,
};

void AppendAddresses(const uint8_t* data, int length, uint32_t* list, int* count) {
    for (int i = 0; i + 4 <= length && *count < kMaxServers; i += 4)
        list[(*count)++] = ReadBe32(data + i);
}

void TakeVendorTag(uint8_t tag, const uint8_t* data, int length, BootpReply* reply) {
    switch (tag) {
        case kTagSubnetMask:
            if (length < 4) return;
            reply->hasMask = true;
            reply->mask = ReadBe32(data);
            return;
        case kTagRouter:
            if (length < 4 || reply->hasRouter) return;
            reply->hasRouter = true;
            reply->router = ReadBe32(data);
            return;
        case kTagNameServer:
            AppendAddresses(data, length, reply->nameServers, &reply->nameServerCount);
            return;
        case kTagCookieServer:
            AppendAddresses(data, length, reply->cookieServers, &reply->cookieServerCount);
            return;
        case kTagHostName: {
            const int kept = std::min(length, kBootpHostNameKept);
            std::memcpy(reply->hostName, data, kept);
            reply->hostName[kept] = '\0';
            return;
        }
        default:
            return;
    }
}

// The tags after the cookie. A tag whose length runs past the end ends the area: what came
// before it stays.
void ParseVendorArea(const uint8_t* area, size_t length, BootpReply* reply) {
    if (length < sizeof kMagicCookie || std::memcmp(area, kMagicCookie, sizeof kMagicCookie) != 0)
        return;
    size_t pos = sizeof kMagicCookie;
    while (pos < length) {
        const uint8_t tag = area[pos++];
        if (tag == kTagPad) continue;
        if (tag == kTagEnd || pos >= length) return;
        const size_t tagLength = area[pos++];
        if (tagLength > length - pos) return;
        TakeVendorTag(tag, area + pos, static_cast<int>(tagLength), reply);
        pos += tagLength;
    }
}

constexpr uint16_t kServerPort = 67, kClientPort = 68;
constexpr uint32_t kBroadcast = 0xFFFFFFFF;
constexpr const char* kUnresolved = "\n\rUnable to resolve bootp server\n\r";

// The exchange under way: the frame hook fills in the reply.
struct Exchange {
    uint32_t xid = 0;
    bool answered = false;
    BootpReply reply;
};
Exchange exchange;

// The UDP payload of an IPv4 frame (not a fragment) for this port; nullptr when it is none.
const uint8_t* UdpPayloadTo(uint16_t port, const uint8_t* frame, int length,
                            size_t* payloadLength) {
    constexpr int kEthernetHeader = 14, kUdpHeader = 8;
    if (length < kEthernetHeader + 20 + kUdpHeader || ReadBe16(frame + 12) != 0x0800)
        return nullptr;
    const uint8_t* ip = frame + kEthernetHeader;
    const int ipHeader = (ip[0] & 0x0F) * 4;
    const int ipLength = std::min<int>(ReadBe16(ip + 2), length - kEthernetHeader);
    if ((ip[0] >> 4) != 4 || ipHeader < 20 || ipLength < ipHeader + kUdpHeader) return nullptr;
    if (ip[9] != 17 || (ReadBe16(ip + 6) & 0x3FFF) != 0) return nullptr;  // UDP, whole
    const uint8_t* udp = ip + ipHeader;
    const int udpLength = ReadBe16(udp + 4);
    if (ReadBe16(udp + 2) != port || udpLength < kUdpHeader || udpLength > ipLength - ipHeader)
        return nullptr;
    *payloadLength = static_cast<size_t>(udpLength - kUdpHeader);
    return udp + kUdpHeader;
}

// Takes every datagram to the client port while the own address is not yet known (the
// interface would drop it); the first reply to our request ends the exchange.
bool TakeBootpFrame(const uint8_t* frame, int length) {
    size_t payloadLength = 0;
    const uint8_t* payload = UdpPayloadTo(kClientPort, frame, length, &payloadLength);
    if (!payload) return false;
    BootpReply reply;
    if (!exchange.answered &&
        ParseBootpReply(payload, payloadLength, stackSettings.mac, exchange.xid, &reply)) {
        exchange.reply = reply;
        exchange.answered = true;
    }
    return true;
}

void AppendServers(const uint32_t* from, int count, uint32_t* list, int* listCount) {
    for (int i = 0; i < count && *listCount < kMaxServers; ++i) list[(*listCount)++] = from[i];
}

// The reply's address and mask replace the file's; its router and servers go after the file's.
void ApplyReply(const BootpReply& reply) {
    StackSettings& s = stackSettings;
    s.myIp = reply.yourAddress;
    if (reply.hasMask) s.netmask = reply.mask;
    if (reply.hasRouter && s.routeCount < kMaxRoutes)
        s.routes[s.routeCount++] = Route{reply.router, 0, 0};
    AppendServers(reply.nameServers, reply.nameServerCount, s.nameServers, &s.nameServerCount);
    AppendServers(reply.cookieServers, reply.cookieServerCount, s.cookieServers,
                  &s.cookieServerCount);
    if (reply.hostName[0]) std::strcpy(s.hostName, reply.hostName);
}

// A server named by its address must answer ARP (itself, or the gateway of a route towards
// it) before the exchange can start.
bool FindServer(uint32_t server, uint32_t limitMs) {
    const uint32_t hop = NextHop(server);
    const int waitMs = static_cast<int>(std::min<uint32_t>(limitMs, tunables::kArpWaitMs));
    return hop != 0 && FindLinkAddress(hop, waitMs);
}

bool SendRequest(udp_pcb* pcb, uint32_t server, uint32_t elapsedMs) {
    pbuf* packet = pbuf_alloc(PBUF_TRANSPORT, kBootpPacketSize, PBUF_RAM);
    if (!packet) return false;
    const uint16_t seconds = static_cast<uint16_t>(std::min<uint32_t>(elapsedMs / 1000, 0xFFFF));
    BuildBootpRequest(stackSettings.mac, exchange.xid, seconds,
                      static_cast<uint8_t*>(packet->payload), kBootpPacketSize);
    // The interface is named: lwIP's own route look-up skips an interface at 0.0.0.0.
    const ip_addr_t destination = ToIpAddr(server);
    const err_t sent =
        udp_sendto_if_src(pcb, packet, &destination, kServerPort, &StackInterface(), IP4_ADDR_ANY);
    pbuf_free(packet);
    return sent == ERR_OK;
}

// Requests at growing intervals until a reply to them has come or BOOTPTO has passed.
bool AwaitReply(udp_pcb* pcb) {
    const uint32_t start = StackClock();
    const uint32_t limitMs = stackSettings.bootpTimeout * 1000u;
    const Deadline end = Deadline::In(limitMs);
    // A server on the loopback net or at the own address (0.0.0.0 while it is unknown) cannot
    // be asked.
    const uint32_t server = SendableAddress(stackSettings.bootpServer);
    if (server == 0 || (server != kBroadcast && !FindServer(server, limitMs))) {
        StackPrint(kUnresolved);
        return false;
    }
    Deadline nextRequest = Deadline::In(0);
    uint32_t retryMs = tunables::kBootpFirstRetryMs;
    for (;;) {
        if (nextRequest.Passed()) {
            if (!SendRequest(pcb, server, StackClock() - start)) {
                StackPrint(kUnresolved);
                return false;
            }
            nextRequest = Deadline::In(retryMs);
            retryMs = std::min<uint32_t>(retryMs * 2, tunables::kBootpLongestRetryMs);
        }
        // The start-up's break check runs in the wait.
        StackWait(nextRequest.SoonerLeftMs(end));
        if (exchange.answered) return true;
        if (end.Passed()) return false;
    }
}

}  // namespace

bool RunBootp() {
    if (StackDriverClass() == kClassSerialLine) return false;
    udp_pcb* pcb = udp_new();
    if (!pcb) return false;
    udp_bind(pcb, IP4_ADDR_ANY, kClientPort);
    exchange = Exchange{};
    exchange.xid = static_cast<uint32_t>(std::rand()) << 16 ^ static_cast<uint32_t>(std::rand()) ^
                   StackClock();
    SetFrameHook(TakeBootpFrame);
    const bool answered = AwaitReply(pcb);
    SetFrameHook(nullptr);
    udp_remove(pcb);
    if (!answered || exchange.reply.yourAddress == 0) return false;
    ApplyReply(exchange.reply);
    return true;
}

int BuildBootpRequest(const uint8_t mac[6], uint32_t xid, uint16_t secondsElapsed, uint8_t* out,
                      int size) {
    if (size < kBootpPacketSize) return 0;
    std::memset(out, 0, kBootpPacketSize);
    out[kOp] = kBootRequest;
    out[kHtype] = 1;  // Ethernet
    out[kHlen] = 6;
    WriteBe32(out + kXid, xid);
    WriteBe16(out + kSecs, secondsElapsed);
    std::memcpy(out + kChaddr, mac, 6);
    std::memcpy(out + kVendor, kMagicCookie, sizeof kMagicCookie);
    out[kVendor + sizeof kMagicCookie] = kTagEnd;
    return kBootpPacketSize;
}

bool ParseBootpReply(const uint8_t* payload, size_t length, const uint8_t mac[6], uint32_t xid,
                     BootpReply* reply) {
    if (length < kFixedPartSize || payload[kOp] != kBootReply) return false;
    if (ReadBe32(payload + kXid) != xid || std::memcmp(payload + kChaddr, mac, 6) != 0)
        return false;
    *reply = BootpReply{};
    reply->yourAddress = ReadBe32(payload + kYiaddr);
    ParseVendorArea(payload + kVendor, length - kVendor, reply);
    return true;
}

}  // namespace wattcp
