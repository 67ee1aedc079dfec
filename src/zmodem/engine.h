// One side of a ZMODEM session, fed the bytes received and handing back the bytes to send:
// the caller moves Outgoing() to the link after every call and clears it. No clock and no I/O
// of its own: the caller says when nothing has come for a while (Timeout), and the files are
// reached through the interfaces of receiver.h and sender.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // the "OO" after ZFIN). After an end out of order, what the host still had on the way is
    // taken while it is protocol: whole frames and the data of a subpacket under way, CAN and
    // backspace runs, the bytes closing a hex header, flow control and NULs; the bytes that may
    // begin a header (from a ZPAD) are held until it is whole. False for the first byte after
    // those: it is the host's text again, and TextBack() holds what was held before it (a ZPAD
    // that began no header; in a subpacket that a raw control byte cut short, the bytes since
    // its last escape), to be shown first. After an abort (Aborted) the caller may go on
    // feeding the host's text: true then only for the CAN bytes and the backspaces after
    // them of an abort that comes after the text. Also false, while text ends the session (a
    // Receiver before its first file), for the byte that shows the host is sending text
    // rather than frames: the session has ended (kFailed, nothing sent to the host), and
    // TextBack() holds the text that came before the byte.
    bool Take(uint8_t byte);
    // The bytes from data on, each as Take(byte) takes it (the plain runs of a subpacket's data
    // a block at a time), up to and including the first byte that completes a frame or ends the
    // session, so that the caller may look at the session between frames: the count taken.
    // Short of that also before the first byte Take(byte) says false to: that byte has been
    // looked at (it is not to be given again), and Refused() says so until the next call.
    size_t Take(const uint8_t* data, size_t length);
    bool Refused() const { return refused_; }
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
    // The host's text that the session took before it saw that it was text (see Take), until
    // it is cleared.
    const std::vector<uint8_t>& TextBack() const { return textBack_; }
    void ClearTextBack() { textBack_.clear(); }
    // The caller stops feeding the host's data after an end out of order: what was held as
    // perhaps text (a prompt with no line end after a subpacket) goes to TextBack.
    void EndDrain();
    // Where the host's text begins in held bytes (of a subpacket cut short, perhaps, then a
    // prompt): the bytes before it go with the protocol. Without it, all held bytes are text.
    using TextStart = std::function<size_t(const uint8_t* bytes, size_t length)>;
    void SetTextStart(TextStart textStart) { textStart_ = std::move(textStart); }
    // The abort went out, or came from the host.
    bool Aborted() const { return abortSent_ || outcome_ == Outcome::kCancelledByHost; }
    // The count of bytes fed, to tell a silent link from a busy one, and of those taken after
    // an end out of order, to tell when the host has stopped sending protocol.
    uint64_t BytesTaken() const { return taken_; }
    uint64_t BytesDrained() const { return drained_; }

  protected:
    // peerEscapesControls: the host escapes every control character in what it sends, as this
    // side asked it to (ESCCTL), so that a raw one inside a subpacket is not the host's.
    explicit Engine(bool escapeControls, bool peerEscapesControls = false)
        : writer_(out_, escapeControls), peerEscapesControls_(peerEscapesControls) {}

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
    // While reason is not empty, text outside frames ends the session with it: a line of text
    // (a raw CR or LF after bytes that are not a header's trailer), or more bytes with no frame
    // than any sender puts between its first frames. The bytes outside frames since the last
    // frame are kept meanwhile, to go back as text.
    void EndOnText(std::string reason);

    FrameWriter writer_;

  private:
    // The bytes after a hex header's CRC, as a Telnet server may pass them on: CR (NUL), LF
    // (with or without bit 7), then XON. Nothing after the XON, a second line end or any
    // other byte is the header's.
    class HexTrailer {
      public:
        bool Takes(uint8_t byte);
        void Close() { done_ = true; }

      private:
        bool lineEnded_ = false;
        bool done_ = false;
    };

    bool TakeNoise(uint8_t byte);
    bool TakeAfterEnd(uint8_t byte);
    bool TakeDrained(uint8_t byte);
    void DropHeld();
    void HeldToTextBack();
    void HoldUnescaped(uint8_t byte);
    bool TextAgain(uint8_t byte);
    bool TakeAbortInText(uint8_t byte);

    std::vector<uint8_t> out_;
    FrameReader reader_;
    Outcome outcome_ = Outcome::kRunning;
    std::string reason_;
    uint64_t taken_ = 0;
    uint64_t frames_ = 0;   // the frames and aborts read, good or bad
    bool refused_ = false;  // the last span's stop was a byte refused
    int tries_ = 0;
    int errors_ = 0;
    int oAfterEnd_ = 0;
    const bool peerEscapesControls_;
    uint64_t drained_ = 0;
    bool abortSent_ = false;
    bool textAgain_ = false;     // the host's text came after the end
    bool abortInText_ = false;   // ... and an abort came in it
    bool escapeNext_ = false;    // after the end, a ZDLE came in a subpacket
    bool endHeld_ = false;       // ... then a subpacket's end: held_ begins with it
    bool inFrame_ = false;       // after the end, the reader is in a frame (a subpacket's data)
    std::vector<uint8_t> held_;  // after the end, what may be text (see TextBack)
    TextStart textStart_;
    HexTrailer trailer_;  // of the last hex header, or after the end of the last frame
    std::string textReason_;
    std::vector<uint8_t> noise_;     // outside frames since the last one, while text ends
    std::vector<uint8_t> textBack_;  // ... when it did
};

}  // namespace zmodem
