#include "tools/hostile-host/hostile_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace hostile {
namespace {

constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kOptEcho = 1, kOptSga = 3, kOptTermType = 24;
constexpr char kFormFeed = 0x0C;
// The longest sleep: the time-out, the stats and (for a deaf host) the unread data are looked
// at this often.
constexpr int kTickMs = 50;
constexpr int kStatsEveryMs = 200;
// Output is produced in pieces of about this size.
constexpr size_t kPiece = 16 * 1024;

using Clock = std::chrono::steady_clock;

// Of a type that a signal handler may write. Nothing here clears these flags, so a request also
// holds for later sessions in the same process.
volatile sig_atomic_t endFloodRequested = 0;
volatile sig_atomic_t startReadingRequested = 0;

// Each command answered with the one that undoes it: every answer is a new request.
uint8_t OppositeAnswer(uint8_t command) {
    switch (command) {
        case kWill:
            return kDont;
        case kDo:
            return kWont;
        case kWont:
            return kDo;
        default:  // DONT
            return kWill;
    }
}

long long MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

class Session {
  public:
    Session(int fd, const Fault& fault)
        : fd_(fd), fault_(fault), deaf_(fault.deaf), randomLeft_(fault.randomBytes) {
        if (!fault.recordPath.empty()) {
            record_ =
                open(fault.recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
        SplitFlood();
    }
    ~Session() {
        if (record_ >= 0) close(record_);
        if (fd_ >= 0) close(fd_);
    }

    int Run() {
        if (fault_.answer != Answer::kNone) {
            // What common servers open with, so that there is something to answer.
            Queue({kIac, kWill, kOptEcho, kIac, kWill, kOptSga, kIac, kDo, kOptTermType});
        }
        output_ += fault_.banner;
        int status = 0;
        while (!ended_) {
            TakeRequests();
            Produce();
            ProduceFormFeeds();
            if (MsBetween(start_, Clock::now()) >= fault_.timeoutMs) {
                std::fprintf(stderr, "mivo-hostile-host: time-out with the connection open\n");
                status = 2;
                break;
            }
            pollfd p{fd_, static_cast<short>(deaf_ ? POLLRDHUP : POLLIN), 0};
            if (!output_.empty() && !writeShut_) p.events |= POLLOUT;
            const int ready = poll(&p, 1, TickMs());
            if (ready < 0 && errno != EINTR) break;
            if (ready > 0) Serve(p.revents);
            if (fault_.halfClose) HalfCloseOnceDataWaits();
            if (MsBetween(statsWritten_, Clock::now()) >= kStatsEveryMs) WriteStats();
        }
        WriteStats();
        return status;
    }

  private:
    void Serve(short revents) {
        // A deaf host whose client has gone reads what is left, for the record.
        if (deaf_ && (revents & (POLLRDHUP | POLLHUP | POLLERR))) deaf_ = false;
        if (!deaf_ && (revents & (POLLIN | POLLHUP | POLLERR))) Read();
        // Read may have ended the session just before, in which case there is nothing left to
        // write to.
        if (!ended_ && (revents & POLLOUT)) Write();
    }

    void TakeRequests() {
        if (endFloodRequested) floodOver_ = true;
        if (startReadingRequested) deaf_ = false;
    }

    // Refills the output from the flood or the random bytes, then adds the tail once.
    void Produce() {
        // Keeps at least kPiece bytes ready until everything is produced. The order is flood,
        // random bytes, tail: a flood runs until EndFlood, and only then do the other two get
        // their turn.
        while (output_.size() < kPiece && !producedAll_) {
            if (!fault_.flood.empty() && !floodOver_) {
                AppendRepetition();
            } else if (randomLeft_ > 0) {
                AppendRandom();
            } else {
                output_ += fault_.tail;
                producedAll_ = true;
            }
        }
    }

    // The form feeds due by now, each of which holds the client in a wait for a key.
    void ProduceFormFeeds() {
        if (fault_.formFeedEveryMs == 0) return;
        const long long due = MsBetween(start_, Clock::now()) / fault_.formFeedEveryMs;
        for (; formFeeds_ < due; ++formFeeds_) output_ += kFormFeed;
    }

    int TickMs() const {
        return fault_.formFeedEveryMs > 0 ? std::min(kTickMs, fault_.formFeedEveryMs) : kTickMs;
    }

    // Cuts the flood text at each %n once, so that repetitions need no search. "a%nb%n" gives the
    // parts "a", "b" and "".
    void SplitFlood() {
        const std::string& text = fault_.flood;
        size_t from = 0;
        for (size_t at; (at = text.find("%n", from)) != std::string::npos; from = at + 2) {
            floodParts_.push_back(text.substr(from, at - from));
        }
        floodParts_.push_back(text.substr(from));
    }

    void AppendRepetition() {
        // Counted from 1. The number goes between the parts, so the seventh repetition of "a%nb%n"
        // is "a7b7"; a text without %n repeats unchanged.
        const std::string number = std::to_string(++repetitions_);
        for (size_t i = 0; i < floodParts_.size(); ++i) {
            if (i > 0) output_ += number;
            output_ += floodParts_[i];
        }
    }

    // xorshift64: the same bytes on every run. Form feeds are left out: each would wait for a
    // key, as the client's form feed does.
    void AppendRandom() {
        // The last piece is only as large as what remains.
        const size_t count = static_cast<size_t>(std::min<long long>(randomLeft_, kPiece));
        const size_t at = output_.size();
        output_.resize(at + count);
        char* out = output_.data() + at;
        for (size_t i = 0; i < count; ++i) {
            random_ ^= random_ << 13;
            random_ ^= random_ >> 7;
            random_ ^= random_ << 17;
            // Uses the top 8 of the 64 bits as the output byte.
            const auto byte = static_cast<char>(random_ >> 56);
            out[i] = byte == kFormFeed ? ' ' : byte;
        }
        randomLeft_ -= static_cast<long long>(count);
    }

    void Read() {
        uint8_t buffer[64 * 1024];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // A client that closes its side ends the session here, even with output still queued.
        if (got <= 0) {
            ended_ = true;
            return;
        }
        // Counts all raw bytes, Telnet commands included.
        received_ += got;
        if (record_ >= 0 && write(record_, buffer, static_cast<size_t>(got)) != got) {
            std::perror("mivo-hostile-host: record");
        }
        for (ssize_t i = 0; i < got; ++i) Receive(buffer[i]);
    }

    void Write() {
        const ssize_t n = send(fd_, output_.data(), output_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n < 0) {
            ended_ = true;
            return;
        }
        // send may take less than offered; the rest stays at the front for the next pass.
        output_.erase(0, static_cast<size_t>(n));
        sent_ += n;
        // Checked after each send, so the count sent may exceed resetAfter before the reset comes.
        // 0 turns it off.
        if (fault_.resetAfter > 0 && sent_ >= fault_.resetAfter) Reset();
    }

    // A close with a zero linger time sends a reset instead of a FIN.
    void Reset() {
        const linger now{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close(fd_);
        // Keeps the destructor from closing a descriptor number that may by then belong to
        // something else.
        fd_ = -1;
        ended_ = true;
    }

    void HalfCloseOnceDataWaits() {
        int unread = 0;
        // Happens once, and only after the tail is produced and all output has been handed to the
        // kernel.
        if (writeShut_ || !output_.empty() || !producedAll_ || ended_) return;
        // FIONREAD only reports how many bytes are waiting; they stay unread.
        if (ioctl(fd_, FIONREAD, &unread) != 0 || unread == 0) return;
        shutdown(fd_, SHUT_WR);
        writeShut_ = true;
    }

    // Follows the stream just far enough to find option commands. Plain data and the contents of
    // subnegotiations are dropped.
    void Receive(uint8_t b) {
        switch (state_) {
            case State::kData:
                if (b == kIac) state_ = State::kIac;
                return;
            case State::kIac:
                // A doubled IAC falls to the last case and returns to data, as do two-byte
                // commands.
                state_ = b == kSb                   ? State::kSub
                         : b >= kWill && b <= kDont ? State::kOption
                                                    : State::kData;
                command_ = b;
                return;
            case State::kOption:
                state_ = State::kData;
                Command(command_, b);
                return;
            case State::kSub:
                if (b == kIac) state_ = State::kSubIac;
                return;
            case State::kSubIac:
                state_ = b == kSe ? State::kData : State::kSub;
                return;
        }
    }

    void Command(uint8_t command, uint8_t option) {
        ++commands_;
        const size_t second = static_cast<size_t>(MsBetween(start_, Clock::now()) / 1000);
        if (perSecond_.size() <= second) perSecond_.resize(second + 1, 0);
        ++perSecond_[second];
        switch (fault_.answer) {
            case Answer::kNone:
                return;
            case Answer::kMirror:
                Queue({kIac, command, option});
                return;
            case Answer::kContrary: {
                const uint8_t answer = command == kWont   ? kDont
                                       : command == kDo   ? kWill
                                       : command == kWill ? kDo
                                                          : kWont;
                Queue({kIac, answer, option});
                return;
            }
            case Answer::kOpposite:
                Queue({kIac, OppositeAnswer(command), option});
                return;
        }
    }

    // Only appends to output_; the bytes go out when Write next runs.
    void Queue(std::initializer_list<uint8_t> bytes) { output_.append(bytes.begin(), bytes.end()); }

    // Rewritten whole under a temporary name, so a reader never sees half of it.
    void WriteStats() {
        statsWritten_ = Clock::now();
        if (fault_.statsPath.empty()) return;
        const size_t seconds = static_cast<size_t>(MsBetween(start_, statsWritten_) / 1000) + 1;
        // Pads up to the current second so that quiet seconds show as 0: at 2300 ms there are 3
        // entries.
        if (perSecond_.size() < seconds) perSecond_.resize(seconds, 0);
        const std::string temporary = fault_.statsPath + ".tmp";
        FILE* f = std::fopen(temporary.c_str(), "w");
        if (f == nullptr) return;
        std::fprintf(f, "commands %lld\nreceived %lld\nsent %lld\nrepetitions %lld\nper-second",
                     commands_, received_, sent_, repetitions_);
        for (const long long count : perSecond_) std::fprintf(f, " %lld", count);
        std::fprintf(f, "\nall-produced %d\nended %d\n", producedAll_ ? 1 : 0, ended_ ? 1 : 0);
        // A failed close leaves the previous stats file in place.
        if (std::fclose(f) == 0) std::rename(temporary.c_str(), fault_.statsPath.c_str());
    }

    enum class State { kData, kIac, kOption, kSub, kSubIac };

    int fd_;
    const Fault& fault_;
    bool deaf_;
    int record_ = -1;
    const Clock::time_point start_ = Clock::now();
    Clock::time_point statsWritten_{};
    std::string output_;
    std::vector<std::string> floodParts_;
    long long repetitions_ = 0;
    long long formFeeds_ = 0;
    long long randomLeft_;
    uint64_t random_ = 0x9E3779B97F4A7C15u;
    bool floodOver_ = false, producedAll_ = false, writeShut_ = false, ended_ = false;
    State state_ = State::kData;
    uint8_t command_ = 0;
    long long commands_ = 0, received_ = 0, sent_ = 0;
    std::vector<long long> perSecond_;
};

}  // namespace

void EndFlood() {
    endFloodRequested = 1;
}

void StartReading() {
    startReadingRequested = 1;
}

// Takes over fd: it is closed by the time this returns, by Reset or by the destructor.
int RunSession(int fd, const Fault& fault) {
    Session session(fd, fault);
    return session.Run();
}

}  // namespace hostile
