/* lwIP's platform for the packet-driver build: Linux with the C library, one thread. */
#ifndef MIVO_LWIP_ARCH_CC_H
#define MIVO_LWIP_ARCH_CC_H

#include <stdlib.h>

/* The first local TCP and UDP ports are drawn from it in lwip_init (the stack seeds rand()). */
#define LWIP_RAND() ((u32_t)rand())

#endif
