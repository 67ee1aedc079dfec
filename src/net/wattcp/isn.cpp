#include "net/wattcp/isn.h"

#include <mivo_lwip_hooks.h>
#include <sys/random.h>

#include <cstdlib>
#include <ctime>

#include "net/wattcp/lwip_address.h"
#include "tty/clock.h"

namespace wattcp {

namespace {

IsnKey theKey;

uint64_t RotateLeft(uint64_t v, int bits) {
    return v << bits | v >> (64 - bits);
}

struct SipState {
    uint64_t v0, v1, v2, v3;
    void Round() {
        v0 += v1;
        v1 = RotateLeft(v1, 13) ^ v0;
        v0 = RotateLeft(v0, 32);
        v2 += v3;
        v3 = RotateLeft(v3, 16) ^ v2;
        v0 += v3;
        v3 = RotateLeft(v3, 21) ^ v0;
        v2 += v1;
        v1 = RotateLeft(v1, 17) ^ v2;
        v2 = RotateLeft(v2, 32);
    }
    void Absorb(uint64_t m) {
        v3 ^= m;
        Round();
        Round();
        v0 ^= m;
    }
};

// SipHash-2-4 of a message of 12 bytes given as one word of 8 and one of 4.
uint64_t SipHash12(const IsnKey& key, uint64_t first, uint32_t last) {
    SipState s{key[0] ^ 0x736f6d6570736575ULL, key[1] ^ 0x646f72616e646f6dULL,
               key[0] ^ 0x6c7967656e657261ULL, key[1] ^ 0x7465646279746573ULL};
    s.Absorb(first);
    s.Absorb(uint64_t{12} << 56 | last);  // the last word carries the length in its top byte
    s.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint32_t FourMicrosecondTicks() {
    return static_cast<uint32_t>(tty::NowUs() / 4);
}

}  // namespace

uint32_t InitialSequenceNumber(const IsnKey& key, uint32_t localIp, uint16_t localPort,
                               uint32_t remoteIp, uint16_t remotePort, uint32_t clockTicks) {
    const uint64_t addresses = uint64_t{localIp} << 32 | remoteIp;
    const uint32_t ports = uint32_t{localPort} << 16 | remotePort;
    return clockTicks + static_cast<uint32_t>(SipHash12(key, addresses, ports));
}

void DrawIsnKey() {
    if (getrandom(theKey, sizeof theKey, 0) != static_cast<ssize_t>(sizeof theKey)) {
        // No random source: a key that at least differs between runs and machines' clocks.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        theKey[0] = static_cast<uint64_t>(now.tv_nsec) << 32 ^ static_cast<uint64_t>(now.tv_sec);
        theKey[1] = RotateLeft(theKey[0], 29) ^ static_cast<uint64_t>(std::rand());
    }
}

}  // namespace wattcp

extern "C" u32_t mivo_tcp_isn(const ip_addr_t* local_ip, u16_t local_port,
                              const ip_addr_t* remote_ip, u16_t remote_port) {
    return wattcp::InitialSequenceNumber(wattcp::theKey, wattcp::FromIp4(ip_2_ip4(local_ip)),
                                         local_port, wattcp::FromIp4(ip_2_ip4(remote_ip)),
                                         remote_port, wattcp::FourMicrosecondTicks());
}
