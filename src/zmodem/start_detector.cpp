#include "zmodem/start_detector.h"

#include <string_view>

#include "zmodem/protocol.h"

namespace zmodem {
namespace {

// The openings with one ZPAD or two; the last byte is the frame type in hex.
constexpr std::string_view kOpenings[] = {
    "**\x18"
    "B00",
    "**\x18"
    "B01",
    "*\x18"
    "B00",
    "*\x18"
    "B01"};

bool IsOpeningPrefix(std::string_view bytes) {
    for (const std::string_view opening : kOpenings) {
        if (opening.substr(0, bytes.size()) == bytes) return true;
    }
    return false;
}

}  // namespace

StartDetector::Start StartDetector::Take(uint8_t byte, std::string& text) {
    if (found_) {
        held_.clear();
        found_ = false;
    }
    if (held_.empty() && byte != kZpad) {
        text += static_cast<char>(byte);
        return Start::kNone;
    }
    std::string candidate = held_ + static_cast<char>(byte);
    if (candidate.size() == 6 || (candidate.size() == 5 && candidate[1] == '\x18')) {
        if (IsOpeningPrefix(candidate)) {
            held_ = candidate;
            found_ = true;
            return candidate.back() == '0' ? Start::kReceive : Start::kSend;
        }
    } else if (IsOpeningPrefix(candidate)) {
        held_ = candidate;
        return Start::kNone;
    }
    if (candidate == "***") {  // a run of ZPADs: only the last two may open a header
        text += '*';
        held_ = "**";
        return Start::kNone;
    }
    // Not an opening: its first byte is text, and the rest is looked at again.
    text += candidate[0];
    held_.clear();
    Start start = Start::kNone;
    for (size_t i = 1; i < candidate.size(); ++i) {
        start = Take(static_cast<uint8_t>(candidate[i]), text);
    }
    return start;
}

void StartDetector::Release(std::string& text) {
    if (!found_) text += held_;
    held_.clear();
    found_ = false;
}

}  // namespace zmodem
