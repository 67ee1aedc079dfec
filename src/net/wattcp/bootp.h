// BOOTP (RFC 951, vendor area of RFC 1048): the request, the reply, and the exchange.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/wattcp/settings.h"

namespace wattcp {

constexpr int kBootpPacketSize = 300;  // op .. vendor area (64 bytes)

// What a reply gives.
struct BootpReply {
    uint32_t yourAddress = 0;
    bool hasMask = false;
    uint32_t mask = 0;
    bool hasRouter = false;
    uint32_t router = 0;  // the first router (tag 3)
    uint32_t nameServers[kMaxServers] = {};
    int nameServerCount = 0;
    uint32_t cookieServers[kMaxServers] = {};
    int cookieServerCount = 0;
    char hostName[kBootpHostNameKept + 1] = "";  // tag 12
};

// The request's UDP payload for the card's address and transaction id; its length.
int BuildBootpRequest(const uint8_t mac[6], uint32_t xid, uint16_t secondsElapsed, uint8_t* out,
                      int size);
// A UDP payload from port 67: true when it is a reply to our request (op 2, same xid and
// hardware address) that parses; the result in *reply.
bool ParseBootpReply(const uint8_t* payload, size_t length, const uint8_t mac[6], uint32_t xid,
                     BootpReply* reply);

// The exchange during the network start-up: the request repeated at growing intervals within
// BOOTPTO; a usable reply is applied to stackSettings (own address, mask, a default route,
// servers appended, host name). False when it failed (the stack has printed its messages but
// "BOOTP failed").
bool RunBootp();

}  // namespace wattcp
