// One side of a ZMODEM session, fed the bytes received and handing back the bytes to send:
// the caller moves Outgoing() to the link after every call and clears it. No clock and no I/O
// of its own: the caller says when nothing has come for a while (Timeout), and the files are
// reached through the interfaces of receiver.h and sender.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zmodem/frame.h"

namespace zmodem {

enum class Outcome : uint8_t {
    kRunning,
    kDone,             // the host ended the session in order
    kCancelledByHost,  // the abort, ZCAN or ZABORT came
    kCancelledByUser,  // Cancel() sent the abort
    kFailed,           // Reason() says why; the abort was sent
};

class Engine {
  public:
    virtual ~Engine() = default;

    // One received byte. True while the byte belongs to the session: every byte until it has
    // ended, then the bytes that close its last frame (the CR, LF and XON after a hex header,
    // the "OO" after ZFIN, the CAN and backspaces of an abort). After the abort went out, the
    // data the host still had on the way is taken up to the first raw CR or LF, which its
    // escaped frames never hold. False for the first byte after those: it is the host's text
    // again.
    bool Take(uint8_t byte);
    // Nothing has come for a while: the last header goes again, or after a few times the
    // session fails.
    void Timeout();
    // The user's cancel: the abort goes out.
    void Cancel();
    // The connection is gone: the session fails without a word to the host.
    void LinkLost();

    std::vector<uint8_t>& Outgoing() { return out_; }
    Outcome outcome() const { return outcome_; }
    const std::string& Reason() const { return reason_; }
    // The count of bytes fed, to tell a silent link from a busy one.
    uint64_t BytesTaken() const { return taken_; }

  protected:
    explicit Engine(bool escapeControls) : writer_(out_, escapeControls) {}

    virtual void OnHeader(const Header& header) = 0;
    virtual void OnData(const std::vector<uint8_t>& data, uint8_t end) = 0;
    // A header or subpacket with a wrong CRC.
    virtual void OnBadFrame() = 0;
    // Resends what the host has not answered.
    virtual void Resend() = 0;
    // The session ends without completing: the file in hand is closed as incomplete.
    virtual void Abandon() = 0;

    void End(Outcome outcome, const std::string& reason = "");
    // Ends with the abort sent: the host's side stops too.
    void Fail(const std::string& reason);
    // A frame that moved the session on: the counts of tries and errors start again.
    void Progressed() {
        tries_ = 0;
        errors_ = 0;
    }
    // A bad frame; the session fails after too many without progress. False then.
    bool CountError();
    void ReaderSeekHeader() { reader_.SeekHeader(); }

    FrameWriter writer_;

  private:
    bool TakeAfterEnd(uint8_t byte);
    bool ClosesHexHeader(uint8_t byte);

    std::vector<uint8_t> out_;
    FrameReader reader_;
    Outcome outcome_ = Outcome::kRunning;
    std::string reason_;
    uint64_t taken_ = 0;
    int tries_ = 0;
    int errors_ = 0;
    int oAfterEnd_ = 0;
    bool draining_ = false;     // after the abort went out, until the host's text comes
    bool lineEnded_ = false;    // the last header's trailer: its line end taken
    bool trailerDone_ = false;  // ... and its XON
};

}  // namespace zmodem
