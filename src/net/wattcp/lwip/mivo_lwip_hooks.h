/* The project's functions that lwIP calls through its hooks (lwipopts.h names them). */
#ifndef MIVO_LWIP_HOOKS_H
#define MIVO_LWIP_HOOKS_H

#include <lwip/ip_addr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The initial sequence number of a new connection (net/wattcp/isn.h). */
u32_t mivo_tcp_isn(const ip_addr_t* local_ip, u16_t local_port, const ip_addr_t* remote_ip,
                   u16_t remote_port);

#ifdef __cplusplus
}
#endif

#endif
