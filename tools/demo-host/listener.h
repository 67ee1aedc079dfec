// What the test hosts share: listening on 127.0.0.1, the port file, a bounded accept and the
// parsing of numeric arguments.
#pragma once

#include <string>

namespace demo {

// Listens on 127.0.0.1 with the queue given; returns the socket and stores the port taken, -1 on
// failure. A receiveBuffer above 0 sets SO_RCVBUF before the listen, so that the window the
// accepted connections offer stays that small.
int Listen(int port, int backlog, int receiveBuffer, int& boundPort);

// Written whole under a temporary name first, so a reader never sees half a number.
bool WritePortFile(const std::string& path, int port);

// The next connection within timeoutMs, or -1.
int AcceptWithin(int listener, int timeoutMs);

// A decimal number in [low, high] and nothing else.
bool ParseNumber(const char* text, long long low, long long high, long long& out);

// The same into an int.
inline bool ParseNumber(const char* text, int low, int high, int& out) {
    long long value = 0;
    if (!ParseNumber(text, low, high, value)) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace demo
