// The packet-driver binding of the transport operations: lwIP's TCP over our stack.
//
// How the operations map onto lwIP: OpenConnection finds the next hop's Ethernet address by ARP
// first (the open fails without it), then starts tcp_connect with local port 0; received
// segments wait in the record, unacknowledged to the window, until ReadAvailable copies them;
// WriteAvailable hands over what the send buffer has room for; CloseConnection is tcp_close, with
// unread data dropped first so that the close stays orderly; AbortConnection is tcp_abort (RST).
#pragma once

#include <cstdint>
#include <deque>

#include "net/transport.h"

struct pbuf;
struct tcp_pcb;

struct Connection {
    tcp_pcb* pcb = nullptr;    // lwIP's connection while it lasts; nullptr once it has gone
    bool closing = false;      // tcp_close has been called: lwIP finishes it on its own
    bool established = false;  // the SYN-ACK came
    bool hostClosed = false;   // the host's FIN came
    std::deque<pbuf*> unread;  // received, not yet read (the front partly, from offset)
    uint16_t offset = 0;
    uint16_t mss = 0;            // MSS, applied once established
    uint16_t inactive = 0;       // INACTIVE seconds, 0: off
    uint32_t lastSegmentMs = 0;  // on the stack clock
    uint8_t resendsAsked = 0;    // the resend count at which the next hop was last asked for
};
