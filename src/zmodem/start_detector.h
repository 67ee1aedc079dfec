// Finds in the host's text the hex header that opens a session: ZRQINIT (the host's sz has
// files for us) or ZRINIT (its rz waits for files). The bytes that may begin one are held
// back until the header is complete and its CRC right, so that no byte of the protocol reaches
// the screen, wherever the stream was split; anything else turns out to be text, and comes
// out unchanged and in order.
#pragma once

#include <cstdint>
#include <string>

#include "zmodem/frame.h"

namespace zmodem {

class StartDetector {
  public:
    enum class Start : uint8_t { kNone, kReceive, kSend };

    // The next text byte. The bytes that are text after all are appended to text, in order.
    // When the byte completes an opening, Held() has the whole header (up to its CRC; the line
    // end after it is not held), for the new session to read.
    Start Take(uint8_t byte, std::string& text);
    // Gives up the bytes held, as text (nothing came to complete them).
    void Release(std::string& text);
    bool Holding() const { return !held_.empty(); }
    // The opening just found; Take empties it.
    const std::string& Held() const { return held_; }

  private:
    Start Reject(std::string& text);

    std::string held_;
    FrameReader reader_;  // has read held_: judges the header's digits and CRC
    bool found_ = false;
};

}  // namespace zmodem
