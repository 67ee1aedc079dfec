// The demo host's scripts: what to send and what to wait for, one step a line.
#pragma once

#include <string>
#include <vector>

namespace demo {

struct Step {
    enum class Kind { kSend, kExpect, kGreet, kSleep, kClose, kEcho, kWaitTermType, kBulk };
    Kind kind;
    std::string text;      // kSend, kExpect: the unescaped bytes; kEcho: "on" or "off"
    int milliseconds = 0;  // kSleep
    long long bytes = 0;   // kBulk
};

// Turns \xNN, \r, \n, \t, \e and \\ into their bytes. False on a malformed escape.
bool Unescape(const std::string& text, std::string& out);

// Reads a script: `send TEXT`, `expect TEXT`, `greet`, `sleep MS`, `close`, `echo on|off`,
// `wait-ttype`, `bulk BYTES`; empty lines and lines starting with # are skipped. On failure, error
// tells the line and the reason.
bool LoadScript(const std::string& path, std::vector<Step>& steps, std::string& error);

}  // namespace demo
