// Initial sequence numbers as RFC 6528 gives them: a clock that ticks every 4 microseconds
// plus a keyed hash (SipHash-2-4) of the connection's addresses and ports, so that each
// connection's numbers start at a point no one without the key can tell, and a connection
// that reuses the same addresses and ports starts past the last one's.
#pragma once

#include <cstdint>

namespace wattcp {

using IsnKey = uint64_t[2];

// The connection's initial sequence number from its addresses and ports (host order) at the
// clock's count of 4 microsecond ticks.
uint32_t InitialSequenceNumber(const IsnKey& key, uint32_t localIp, uint16_t localPort,
                               uint32_t remoteIp, uint16_t remotePort, uint32_t clockTicks);

// Draws the key that lwIP's ISN hook uses from the system's random source (once, at start).
void DrawIsnKey();

}  // namespace wattcp
