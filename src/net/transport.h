// The transport operations the client makes on its TCP/IP stack. Each executable links one
// binding; the names are the same in every binding.
#pragma once

#include <cstdint>

struct Connection {
    int handle = -1;  // the binding's own: a socket descriptor, a stack slot
};

extern Connection connection;

// Starts the stack; nonzero when it is ready, 0 when it failed (it has printed its message).
// Registers NetShutdown as an exit handler.
int NetStart();
// At exit: aborts what is open and releases the network interface.
void NetShutdown();

// Writes len bytes. PC/TCP binding: a negative result means failure, any other success.
int WriteAll(Connection& conn, const uint8_t* data, int len);
