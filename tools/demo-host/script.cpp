/*
 * Turns a script file into the list of steps a session plays. LoadScript reads line by line,
 * ParseStep picks the kind from the first word, and Unescape decodes the text of send and expect.
 * The first bad line ends the load, and its reason goes up with the path and line number. Steps
 * parsed before that line stay in the caller's vector.
 */
#include "tools/demo-host/script.h"

#include <fstream>

namespace demo {
namespace {

// Returns -1 for anything that is not a hex digit, so that a failure differs from the digit 0.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseStep(const std::string& line, Step& step, std::string& why) {
    // Only the first space separates, so further spaces belong to the text: "send  a" with two
    // spaces sends a space and an a. Without a space the whole line is the word and rest is empty.
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    using Kind = Step::Kind;
    if (word == "send" || word == "expect") {
        step.kind = word == "send" ? Kind::kSend : Kind::kExpect;
        if (!Unescape(rest, step.text)) {
            why = "bad escape";
            return false;
        }
        // An empty text is found at position 0 of any data, so such a step would wait for nothing.
        if (step.kind == Kind::kExpect && step.text.empty()) {
            why = "empty expect";
            return false;
        }
        return true;
    }
    if (word == "sleep") {
        step.kind = Kind::kSleep;
        // stoi throws both on text without a number and on one too large for an int.
        try {
            step.milliseconds = std::stoi(rest);
        } catch (...) {
            why = "sleep needs milliseconds";
            return false;
        }
        return step.milliseconds >= 0;
    }
    if (word == "bulk") {
        step.kind = Kind::kBulk;
        try {
            step.bytes = std::stoll(rest);
        } catch (...) {
            why = "bulk needs a byte count";
            return false;
        }
        return step.bytes >= 0;
    }
    if (word == "echo" && (rest == "on" || rest == "off")) {
        step.kind = Kind::kEcho;
        step.text = rest;
        return true;
    }
    // The steps below take no argument. An echo with something other than on or off, such as "echo
    // maybe", also ends here.
    if (!rest.empty()) {
        why = "unexpected text after " + word;
        return false;
    }
    if (word == "greet")
        step.kind = Kind::kGreet;
    else if (word == "close")
        step.kind = Kind::kClose;
    else if (word == "wait-ttype")
        step.kind = Kind::kWaitTermType;
    else {
        why = "unknown step " + word;
        return false;
    }
    return true;
}

}  // namespace

bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end has nothing to escape.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'e':
                out += '\x1b';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x': {
                // Both digits must lie inside the text. For \x4 the x is at index 1 and the size
                // is 3, so 1 + 2 >= 3 fails it.
                if (i + 2 >= text.size()) return false;
                const int high = HexDigit(text[i + 1]);
                const int low = HexDigit(text[i + 2]);
                if (high < 0 || low < 0) return false;
                // \x1b gives 1 * 16 + 11 = 27. The loop's own ++i then steps past the second
                // digit.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

bool LoadScript(const std::string& path, std::vector<Step>& steps, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // getline strips only the line feed, so a script with CR LF line ends would otherwise
        // carry the CR into the last word or text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        Step step{};
        std::string why;
        if (!ParseStep(line, step, why)) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

}  // namespace demo
