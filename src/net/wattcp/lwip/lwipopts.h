/* lwIP's options for the packet-driver build: one Ethernet interface, IPv4 and TCP run from
 * the session loop's one thread, sized for a fast link with a long round trip. */
#ifndef MIVO_LWIPOPTS_H
#define MIVO_LWIPOPTS_H

/* --- One thread, no operating system ---
 * The loop calls lwip_init, feeds frames to the interface and runs sys_check_timeouts itself;
 * nothing is locked. */
#define NO_SYS 1
#define SYS_LIGHTWEIGHT_PROT 0
#define LWIP_NETCONN 0
#define LWIP_SOCKET 0
#define LWIP_TIMERS 1

/* --- Memory ---
 * Everything from the C library's heap: no pool to size for a window of megabytes, and the
 * sanitizer builds see every overrun. The interface allocates received frames as PBUF_RAM. */
#define MEM_LIBC_MALLOC 1
#define MEMP_MEM_MALLOC 1
#define MEM_ALIGNMENT 8

/* --- Protocols ---
 * IPv4 only (IPv6 frames are dropped before the stack). BOOTP and DNS are the project's own,
 * over UDP; the ICMP reports are read through a raw pcb. No loopback interface: the stack
 * refuses its own address as a destination. */
#define LWIP_IPV4 1
#define LWIP_IPV6 0
#define LWIP_ARP 1
#define LWIP_ETHERNET 1
#define LWIP_ICMP 1
#define LWIP_RAW 1
#define LWIP_UDP 1
#define LWIP_TCP 1
#define LWIP_DHCP 0
#define LWIP_AUTOIP 0
#define LWIP_IGMP 0
#define LWIP_DNS 0
#define LWIP_NETIF_LOOPBACK 0
#define LWIP_HAVE_LOOPIF 0
#define LWIP_STATS 0
#define IP_REASSEMBLY 1
#define IP_FRAG 1
/* A frame that waits for its next hop's ARP reply keeps its place with those before it. */
#define ARP_QUEUEING 1
#define ARP_TABLE_SIZE 16

/* --- TCP ---
 * The windows are sized for a 40 Mbit/s path with a 200 ms round trip: 40e6 / 8 * 0.2 = 1 MB
 * in flight. The receive window is twice that, so that the host keeps sending new data while
 * a loss is repaired; the send buffer holds the same, so a file send fills the path. Window
 * scaling carries windows past 64 KiB: a shift of 6 reaches 4 MiB. */
#define TCP_MSS 1460
#define LWIP_WND_SCALE 1
#define TCP_RCV_SCALE 6
#define TCP_WND (2 * 1024 * 1024)
#define TCP_SND_BUF (2 * 1024 * 1024)
/* Segments a connection may hold: the send buffer in segments of any size down to a quarter
 * of an MSS (the file send hands whole MSS pieces, typed keys come one batch a segment). */
#define TCP_SND_QUEUELEN (4 * TCP_SND_BUF / TCP_MSS)
#define MEMP_NUM_TCP_SEG TCP_SND_QUEUELEN
/* Only the netconn API reads the low-water mark (the raw API's sent callback fires on every
 * acknowledgement); lwIP's check wants it 4 MSS below 64 KiB, its default of half the
 * buffer would not be. */
#define TCP_SNDLOWAT (0xFFFF - 4 * TCP_MSS - 1)
/* The host's segments past a loss are kept until it is repaired, and the receiver tells the
 * host which blocks it holds (selective acknowledgements), so that the host resends only the
 * holes. */
#define TCP_QUEUE_OOSEQ 1
#define LWIP_TCP_SACK_OUT 1
#define LWIP_TCP_MAX_SACK_NUM 4
/* lwIP counts its retransmission timer in ticks of two TCP_TMR_INTERVAL. Its default of 250 ms
 * gives 500 ms ticks, so that a lost segment waits a second or more; with 50 ms the timer counts
 * in 100 ms ticks, and its estimate (never below three ticks) keeps a floor of 300 ms, above a
 * queued LAN's round trip. Delayed acknowledgements go out within the same 50 ms. A finer
 * interval wakes an idle session more often than the idle-CPU aim allows (25 ms: 21 ms of CPU
 * in 10 s). */
#define TCP_TMR_INTERVAL 50

/* RFC 6528 initial sequence numbers: a keyed hash of the connection's addresses and ports plus
 * a clock (net/wattcp/isn.h), so that no one on the LAN can guess a connection's numbers. */
#define LWIP_HOOK_FILENAME "mivo_lwip_hooks.h"
#define LWIP_HOOK_TCP_ISN(local_ip, local_port, remote_ip, remote_port) \
    mivo_tcp_isn(local_ip, local_port, remote_ip, remote_port)

#endif
