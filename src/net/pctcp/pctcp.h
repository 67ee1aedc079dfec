// The PC/TCP binding: the resident kernel reached through its socket library. On the hosted
// PC the kernel is the host's own TCP/IP; its signature sits at one interrupt vector.
//
// How the transport operations map onto the library: NetStart is the kernel presence test
// (nonzero: found, NetShutdown and the library's Ctrl+C and abort handlers registered; 0: it
// has printed "PC/TCP kernel not loaded."). ResolveHost gives the resolver's IPv6 and IPv4
// addresses in the resolver's order. OpenConnection creates the stream socket of the address's
// family and WaitEstablished makes the one blocking connect, within the kernel's own time-outs
// (the seconds are not used). PollConnection only tells whether the descriptor is open;
// ReceivePending is the check the session makes before it reads. CloseConnection, WaitClosed
// and AbortConnection all close the descriptor without waiting.
#pragma once

#include <cstdint>

#include "net/transport.h"

struct Connection {
    int handle = -1;              // the socket descriptor, -1 while none
    HostAddress address;          // where WaitEstablished connects
    uint16_t port = 0;            // the same
    bool ended = false;           // a receive found the host's close or a failure
    bool timedOut = false;        // the last connect failed because the kernel gave up waiting
    bool waitingForRoom = false;  // the last send found the socket full
};

// The interrupt vector the kernel was found at, 0 while none.
extern uint8_t KernelVector;

// The kernel's signature, and where it stands in the handler at the kernel's vector: after a
// short jump over it.
constexpr char kKernelSignature[] = "TCPTSR";
constexpr int kKernelSignatureOffset = 3;
constexpr uint8_t kKernelHandler[] = {0xEB,
                                      0x07,
                                      0x90,
                                      kKernelSignature[0],
                                      kKernelSignature[1],
                                      kKernelSignature[2],
                                      kKernelSignature[3],
                                      kKernelSignature[4],
                                      kKernelSignature[5]};
static_assert(sizeof kKernelHandler == kKernelSignatureOffset + sizeof kKernelSignature - 1);
// Where loading the kernel puts it.
constexpr uint8_t kKernelLoadVector = 0x61;

// Loading the resident kernel: its handler at kKernelLoadVector when the host's socket layer
// works, before the program looks for it.
void LoadResidentKernel();

// 1 when received data (or the peer's close) waits on the connection, else 0. Never blocks.
int ReceivePending(const Connection& conn);
