// Finds in the host's text the hex header that opens a session: ZRQINIT (the host's sz has
// files for us) or ZRINIT (its rz waits for files). A byte that may begin one is held back
// until the header's opening is complete or turns out to be text, so that no byte of the
// protocol reaches the screen, wherever the stream was split.
#pragma once

#include <cstdint>
#include <string>

namespace zmodem {

class StartDetector {
  public:
    enum class Start : uint8_t { kNone, kReceive, kSend };

    // The next text byte. The bytes that are text after all are appended to text, in order.
    // When the byte completes a header's opening, Held() has the header's bytes so far.
    Start Take(uint8_t byte, std::string& text);
    // Gives up the bytes held, as text (nothing came to complete them).
    void Release(std::string& text);
    bool Holding() const { return !held_.empty(); }
    // The opening just found, for the session to read; Take empties it.
    const std::string& Held() const { return held_; }

  private:
    std::string held_;
    bool found_ = false;
};

}  // namespace zmodem
