// The transport operations the client makes on its TCP/IP stack. Each executable links one
// binding; the names are the same in every binding, and so is the result rule below: each
// binding adapts its own platform's rules inside itself, so the callers are written once.
//
// Result rule: nonzero (usually 1) for success, 0 for failure; WriteAll gives the length it
// took, or 0 once the connection is gone; WriteAvailable the count the stack took, or -1 once
// the connection is gone; the two waits give 0, 1 or -1 and store it in the status word they
// are given.
//
// WriteAll is not the binding's own: it is the outgoing path (net/outgoing.h), which queues
// what the stack cannot take at once and hands it over with WriteAvailable, so that no send
// waits inside a write.
#pragma once

#include <cstdint>

// The client's one TCP connection. Each binding defines the record (a socket descriptor, a
// slot of its own stack); the callers only pass it on.
struct Connection;
extern Connection connection;

// Starts the stack; nonzero when it is ready, 0 when it failed (it has printed its message).
// Registers NetShutdown as an exit handler.
int NetStart();
// At exit: aborts what is open and releases the network interface.
void NetShutdown();

// A host's address: IPv4, or IPv6 where the binding's stack has it.
struct HostAddress {
    enum class Family : uint8_t { kIpv4, kIpv6 };
    Family family = Family::kIpv4;
    uint32_t ipv4 = 0;      // the first number in the most significant byte
    uint8_t ipv6[16] = {};  // in network order
    uint32_t scopeId = 0;   // the interface of a link-local IPv6 address; 0: none
    bool operator==(const HostAddress&) const = default;
};

inline HostAddress Ipv4Address(uint32_t address) {
    HostAddress host;
    host.ipv4 = address;
    return host;
}

// The addresses of a host text, at most max of them in the order to try them: the count, 0
// when it cannot be resolved. A binding may cut the text in place at its first CR or LF.
int ResolveHost(char* name, HostAddress* found, int max);
// Starts an active open (local port 0: the stack chooses). Nonzero: it has started; 0 also for
// an address of a family the stack has not.
int OpenConnection(Connection& conn, uint16_t localPort, const HostAddress& address,
                   uint16_t remotePort);
// The stack does no line-end translation on the connection.
void SetRawMode(Connection& conn);
// 0 once the connection is established, -1 when it was refused, reset, given up or the seconds
// (0: no limit) ran out; the result is also stored in *status.
int WaitEstablished(Connection& conn, int seconds, int16_t* status);
// Lets the stack work. Nonzero while the connection exists; 0 once it has ended and nothing
// received is left unread.
int PollConnection(Connection& conn);
// Copies what has arrived, at most max bytes; the count, 0 when nothing is there. Never waits.
int ReadAvailable(Connection& conn, uint8_t* buffer, int max);
// Takes all len bytes for the host, never waiting: len, or 0 when the connection is gone (also
// for len 0). What the stack has no room for waits in the outgoing queue.
int WriteAll(Connection& conn, const uint8_t* data, int len);
// Hands the stack what it can take of the len bytes now, without waiting: the count taken (0
// when it has no room), or -1 when the connection is gone. While the stack has no room, the
// waits also end when it has some again.
int WriteAvailable(Connection& conn, const uint8_t* data, int len);
// Starts an orderly close after the data already handed over; nothing when there is no
// connection.
void CloseConnection(Connection& conn);
// 1 at once when the record holds no active connection (status untouched); else 1 once it has
// ended or -1 when the seconds (0: no limit) ran out, stored in *status.
int WaitClosed(Connection& conn, int seconds, int16_t* status);
// Resets the connection at once and releases the record.
void AbortConnection(Connection& conn);
