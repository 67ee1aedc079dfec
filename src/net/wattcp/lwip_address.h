// The stack's addresses (host order, the first number of the dotted form in the most
// significant byte) as lwIP's, which hold them in network order.
#pragma once

#include <lwip/ip_addr.h>

#include <cstdint>

namespace wattcp {

inline ip4_addr_t ToIp4(uint32_t address) {
    ip4_addr_t a;
    ip4_addr_set_u32(&a, lwip_htonl(address));
    return a;
}

inline ip_addr_t ToIpAddr(uint32_t address) {
    ip_addr_t a;
    ip_addr_set_ip4_u32(&a, lwip_htonl(address));
    return a;
}

inline uint32_t FromIp4(const ip4_addr_t* a) {
    return lwip_ntohl(ip4_addr_get_u32(a));
}

}  // namespace wattcp
