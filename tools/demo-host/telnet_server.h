// One Telnet session of the demo host: the option exchange of a common server, the greeting,
// the echo, the script, and the record of what arrived.
#pragma once

#include <string>
#include <vector>

#include "tools/demo-host/script.h"

namespace demo {

struct SessionOptions {
    std::string greeting;      // sent by the `greet` step
    std::string farewell;      // sent when the demo's user types exit or logout
    std::vector<Step> script;  // empty: greet, then echo (the demo)
    std::string recordPath;    // raw received bytes appended here; the terminal type
                               // reported goes to recordPath + ".ttype"
    int timeoutMs = 300000;    // bound of every wait: expect, wait-ttype, idle echo
};

// Result of a session: 0 ended normally, 2 a script step failed (an expect timed out).
int RunTelnetSession(int fd, const SessionOptions& options);

}  // namespace demo
