#include "net/wattcp/bootp.h"

#include <algorithm>
#include <cstring>

#include "net/wattcp/settings.h"
#include "net/wattcp/wire.h"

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

}  // namespace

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
