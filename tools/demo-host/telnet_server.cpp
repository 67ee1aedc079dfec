/*
 * Plays the server side of one Telnet connection on a single thread. Run sends the opening offers,
 * then the greeting or the script's steps, and finally keeps pumping until the session ends or
 * idles out. Input comes in through Pump, which records the raw bytes and feeds them one by one to
 * Receive. That splits them into option commands, answered at once, and data, which is echoed and
 * kept for the expect steps. Sending blocks, and a failed send closes the session, so closed_ is
 * what the loops check.
 */
#include "tools/demo-host/telnet_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace demo {
namespace {

// The four option commands are consecutive, 251 to 254, which lets Receive recognise them with one
// range test.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kOptEcho = 1, kOptSga = 3, kOptTermType = 24;
constexpr uint8_t kTermTypeIs = 0, kTermTypeSend = 1;
// Limits what a subnegotiation may store. Bytes beyond it are dropped, but still parsed up to the
// closing IAC SE.
constexpr size_t kMaxSubneg = 64;
// How long a close waits for the client to close its side too.
constexpr int kCloseDrainMs = 2000;

using Clock = std::chrono::steady_clock;

// Borrows the socket and the options: both must outlive the session, and RunTelnetSession's caller
// closes the socket. Only the record file is owned here.
class Session {
  public:
    Session(int fd, const SessionOptions& options) : fd_(fd), options_(options) {
        if (!options.recordPath.empty()) {
            record_ =
                open(options.recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
    }
    ~Session() {
        if (record_ >= 0) close(record_);
    }

    int Run() {
        // What common servers open with: they echo, they suppress go-ahead, and they want
        // the terminal type.
        Send({kIac, kWill, kOptEcho, kIac, kWill, kOptSga, kIac, kDo, kOptTermType});
        // The offers just sent count as already on, so a client's DO for echo or go-ahead is taken
        // as agreement and gets no reply.
        usEcho_ = usSga_ = true;
        askedTermType_ = true;
        if (options_.script.empty()) {
            interactive_ = true;
            Send(options_.greeting);
        }
        // With an empty script this loop does nothing and the demo goes straight to the echo
        // below.
        for (const Step& step : options_.script) {
            if (closed_) break;
            if (!RunStep(step)) return 2;
        }
        // Then echo until the client leaves, the session is closed, or it idles too long.
        while (!closed_ && Pump(options_.timeoutMs)) {
        }
        return 0;
    }

  private:
    // Plays one step. Only the two waiting steps can fail; a send that fails closes the session
    // instead, and Run then stops taking steps.
    bool RunStep(const Step& step) {
        using Kind = Step::Kind;
        switch (step.kind) {
            case Kind::kSend:
                Send(step.text);
                return true;
            case Kind::kGreet:
                Send(options_.greeting);
                return true;
            case Kind::kEcho:
                // Stops or restarts the echo without telling the client; the negotiated state in
                // usEcho_ stays as it was.
                echo_ = step.text == "on";
                return true;
            case Kind::kClose:
                Close();
                return true;
            case Kind::kSleep: {
                const auto end = Clock::now() + std::chrono::milliseconds(step.milliseconds);
                // Sleeping through Pump keeps option commands answered and received data collected
                // for a later expect. Each arrival ends one Pump early, so the loop goes on until
                // the deadline.
                while (!closed_ && Clock::now() < end && Pump(MsUntil(end))) {
                }
                return true;
            }
            case Kind::kExpect:
                return WaitFor([&] { return TakeExpected(step.text); }, "expect " + step.text);
            case Kind::kWaitTermType:
                return WaitFor([&] { return haveTermType_; }, "wait-ttype");
            case Kind::kBulk:
                SendBulk(step.bytes);
                return true;
        }
        return false;
    }

    template <typename Done>
    bool WaitFor(Done done, const std::string& what) {
        // One deadline covers the whole wait, so a client that keeps sending the wrong data cannot
        // prolong it.
        const auto end = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
        while (!done()) {
            if (closed_ || Clock::now() >= end || !Pump(MsUntil(end))) {
                // Pump is also false when an echo failed after its byte was stored, and that byte
                // may have completed the match, so the condition is tested once more.
                if (done()) return true;
                std::fprintf(stderr, "mivo-demo-host: %s: %s\n", what.c_str(),
                             closed_ ? "connection closed" : "timed out");
                return false;
            }
        }
        return true;
    }

    // The milliseconds left for poll. The cast cuts fractions, so 1 is added: with 0.4 ms left the
    // result is 1 rather than 0, which would make the callers spin until the deadline.
    static int MsUntil(Clock::time_point end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return left < 0 ? 0 : static_cast<int>(left) + 1;
    }

    // Drops the received data up to the end of the first match; true when there was one.
    bool TakeExpected(const std::string& text) {
        const size_t at = data_.find(text);
        if (at == std::string::npos) return false;
        // What follows the match stays for the next expect: "in:" found at 3 in "login: x" erases
        // 6 bytes and leaves " x".
        data_.erase(0, at + text.size());
        return true;
    }

    // Waits up to timeoutMs for input and handles it. False when the session has ended or
    // nothing arrived in time.
    bool Pump(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        int ready;
        do {
            ready = poll(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
        uint8_t buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        // 0 means the client closed its side, a negative value an error; both end the session.
        if (got <= 0) {
            Close();
            return false;
        }
        // Recorded before parsing, so the record holds the Telnet commands too, in the order they
        // arrived.
        if (record_ >= 0 && write(record_, buffer, static_cast<size_t>(got)) != got) {
            std::perror("mivo-demo-host: record");
        }
        // The loop stops as soon as a byte closes the session, as the end of an exit line does;
        // the rest of the buffer is not interpreted.
        for (ssize_t i = 0; i < got && !closed_; ++i) Receive(buffer[i]);
        return !closed_;
    }

    // Takes one byte at a time and keeps its place in state_, so a command may be split over
    // several reads. For 255 253 1 it goes to kIac, then kOption with 253 in command_, then calls
    // Negotiate(253, 1).
    void Receive(uint8_t b) {
        switch (state_) {
            case State::kData:
                if (b == kIac)
                    state_ = State::kIac;
                else
                    Data(b);
                return;
            case State::kIac:
                state_ = State::kData;
                // A doubled IAC stands for one data byte 255.
                if (b == kIac)
                    Data(b);
                else if (b >= kWill && b <= kDont) {
                    command_ = b;
                    state_ = State::kOption;
                } else if (b == kSb) {
                    subneg_.clear();
                    state_ = State::kSub;
                }
                return;
            case State::kOption:
                state_ = State::kData;
                Negotiate(command_, b);
                return;
            case State::kSub:
                if (b == kIac)
                    state_ = State::kSubIac;
                else if (subneg_.size() < kMaxSubneg)
                    subneg_ += static_cast<char>(b);
                return;
            case State::kSubIac:
                if (b == kSe) {
                    state_ = State::kData;
                    Subnegotiation();
                    return;
                }
                // IAC followed by anything but SE does not end the subnegotiation; the second byte
                // is stored, so a doubled IAC becomes a single 255.
                if (subneg_.size() < kMaxSubneg) subneg_ += static_cast<char>(b);
                state_ = State::kSub;
                return;
        }
    }

    // Answers as RFC 1143 asks: only a change of state is answered, so nothing loops.
    void Negotiate(uint8_t command, uint8_t option) {
        // Points at the flag of an option this side can perform; null means the option is refused
        // when asked for.
        bool* ours = option == kOptEcho ? &usEcho_ : option == kOptSga ? &usSga_ : nullptr;
        switch (command) {
            case kDo:
                if (ours == nullptr)
                    Send({kIac, kWont, option});
                else if (!*ours) {
                    *ours = true;
                    Send({kIac, kWill, option});
                }
                return;
            case kDont:
                if (ours != nullptr && *ours) {
                    *ours = false;
                    Send({kIac, kWont, option});
                }
                return;
            case kWill:
                // The terminal type is the one option wanted from the client. Any other offer is
                // refused.
                if (option != kOptTermType)
                    Send({kIac, kDont, option});
                else if (!termTypeOn_) {
                    termTypeOn_ = true;
                    // When the opening has already sent DO, the client's WILL is the reply to it
                    // and needs no further DO.
                    if (!askedTermType_) Send({kIac, kDo, kOptTermType});
                    askedTermType_ = true;
                    // Agreement alone does not bring the name; this request does, and the reply
                    // arrives in Subnegotiation.
                    Send({kIac, kSb, kOptTermType, kTermTypeSend, kIac, kSe});
                }
                return;
            case kWont:
                if (option == kOptTermType && termTypeOn_) {
                    termTypeOn_ = false;
                    Send({kIac, kDont, kOptTermType});
                }
                return;
        }
    }

    void Subnegotiation() {
        // A valid reply is option 24, then 0, then the name: 24 0 followed by "VT100" yields
        // "VT100". Two bytes alone give an empty name, which still counts as an answer.
        if (subneg_.size() < 2 || static_cast<uint8_t>(subneg_[0]) != kOptTermType ||
            subneg_[1] != static_cast<char>(kTermTypeIs)) {
            return;
        }
        termType_ = subneg_.substr(2);
        // Releases a wait-ttype step, which tests this flag and not the name.
        haveTermType_ = true;
        if (!options_.recordPath.empty()) {
            if (FILE* f = std::fopen((options_.recordPath + ".ttype").c_str(), "w")) {
                std::fputs(termType_.c_str(), f);
                std::fclose(f);
            }
        }
        if (interactive_) Send("\r\n[ Your terminal type: " + termType_ + " ]\r\n");
    }

    // Handles one byte of user data. It is echoed only if both the script (echo_) and the
    // negotiation (usEcho_) allow it. Line editing for exit and logout belongs to the demo without
    // a script.
    void Data(uint8_t b) {
        data_ += static_cast<char>(b);
        if (echo_ && usEcho_) Send(std::string(1, static_cast<char>(b)));
        if (!interactive_) return;
        // Either CR or LF ends the line. After CR LF the second one finds an empty line, and the
        // NUL of a CR NUL pair is skipped below.
        if (b == '\r' || b == '\n') {
            if (line_ == "exit" || line_ == "logout") {
                // The farewell must precede Close, because Send does nothing once closed_ is set.
                Send(options_.farewell);
                Close();
            }
            line_.clear();
        } else if (b != 0 && line_.size() < 80) {
            line_ += static_cast<char>(b);
        }
    }

    // Lines of printable text, CR LF ended, count bytes in all (the last line may be cut).
    void SendBulk(long long count) {
        std::string block;
        // Each line is 78 characters, '!' to 'n', plus CR LF, so 80 bytes. The block ends at 820
        // lines or 65600 bytes, always on a whole line, so repeated blocks join without a break.
        while (block.size() < 64 * 1024) {
            for (char c = '!'; c < '!' + 78; ++c) block += c;
            block += "\r\n";
        }
        for (long long left = count; left > 0 && !closed_;) {
            // The last part is cut to fit: a count of 100 sends one full line and 20 characters of
            // the next.
            const size_t part = static_cast<size_t>(std::min<long long>(left, block.size()));
            Send(block.substr(0, part));
            left -= static_cast<long long>(part);
        }
    }

    void Send(std::initializer_list<uint8_t> bytes) {
        Send(std::string(bytes.begin(), bytes.end()));
    }

    // Loops because send may take only part of the bytes. A client that stops reading makes send
    // fail once the limit set in RunTelnetSession runs out, and that closes the session.
    void Send(const std::string& bytes) {
        size_t sent = 0;
        while (!closed_ && sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Close();
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }

    // An orderly close: the FIN first, then what the client still sends is read (and recorded)
    // until it closes too. Closing with its bytes unread would send a reset instead, and a
    // reset makes the client's TCP drop what the client has not read yet.
    void Close() {
        if (closed_) return;
        // Set before the draining, so nothing more is sent and a second call returns at once.
        closed_ = true;
        shutdown(fd_, SHUT_WR);
        const auto end = Clock::now() + std::chrono::milliseconds(kCloseDrainMs);
        uint8_t buffer[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // Past the deadline the wait is 0 ms, so the draining ends as soon as nothing is
            // pending.
            if (poll(&p, 1, MsUntil(end)) <= 0) break;
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            if (record_ >= 0 && write(record_, buffer, static_cast<size_t>(got)) != got) {
                std::perror("mivo-demo-host: record");
            }
        }
    }

    enum class State { kData, kIac, kOption, kSub, kSubIac };

    int fd_;
    const SessionOptions& options_;
    // Stays -1 without a record path or when the file could not be opened; the session then runs
    // unrecorded.
    int record_ = -1;
    State state_ = State::kData;
    // The option command seen after IAC, held until its option byte arrives.
    uint8_t command_ = 0;
    std::string subneg_;
    std::string data_;  // received data not yet matched by an expect
    std::string line_;  // the line being typed, in the demo
    std::string termType_;
    bool haveTermType_ = false;
    // Negotiated state: the first two are options this side performs, termTypeOn_ is the client's,
    // and askedTermType_ tells that the DO has been sent.
    bool usEcho_ = false, usSga_ = false, termTypeOn_ = false, askedTermType_ = false;
    bool echo_ = true, interactive_ = false, closed_ = false;
};

}  // namespace

int RunTelnetSession(int fd, const SessionOptions& options) {
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval sendLimit{options.timeoutMs / 1000, (options.timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    Session session(fd, options);
    return session.Run();
}

}  // namespace demo
