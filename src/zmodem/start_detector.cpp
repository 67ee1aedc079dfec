#include "zmodem/start_detector.h"

#include <algorithm>
#include <string_view>

#include "zmodem/protocol.h"

namespace zmodem {
namespace {

// How the openings begin, with two ZPADs or one, up to the frame type in hex; the reader
// judges the rest.
constexpr std::string_view kOpenings[] = {
    "**\x18"
    "B00",
    "**\x18"
    "B01",
    "*\x18"
    "B00",
    "*\x18"
    "B01"};

bool BeginsAsOpening(std::string_view bytes) {
    for (const std::string_view opening : kOpenings) {
        const size_t length = std::min(bytes.size(), opening.size());
        if (opening.substr(0, length) == bytes.substr(0, length)) return true;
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
    held_ += static_cast<char>(byte);
    const FrameReader::Event event = reader_.Take(byte);
    if (!BeginsAsOpening(held_)) return Reject(text);
    switch (event) {
        case FrameReader::Event::kNone:
            return Start::kNone;
        case FrameReader::Event::kHeader: {
            found_ = true;
            const bool receive = reader_.header().type == kZrqinit;
            reader_ = FrameReader{};
            return receive ? Start::kReceive : Start::kSend;
        }
        default:  // a digit that is not hex, or a wrong CRC
            return Reject(text);
    }
}

// Not an opening: the first byte held is text, and the rest is looked at again (a ZPAD among
// them may begin the real one).
StartDetector::Start StartDetector::Reject(std::string& text) {
    const std::string rest = held_.substr(1);
    text += held_[0];
    held_.clear();
    reader_ = FrameReader{};
    Start start = Start::kNone;
    for (const char c : rest) start = Take(static_cast<uint8_t>(c), text);
    return start;
}

void StartDetector::Release(std::string& text) {
    if (!found_) text += held_;
    held_.clear();
    found_ = false;
    reader_ = FrameReader{};
}

}  // namespace zmodem
