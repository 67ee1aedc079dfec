// One ZMODEM session, from the opening found in the received data until its result: the
// engine fed the bytes the received-data stage hands it, and stepped by the session loop for
// everything else (the engine's bytes out, the file's data while there is room, the progress,
// Esc and the leave key, the time-outs, the drain after a cancel, the result).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "local/transfer_files.h"
#include "zmodem/engine.h"
#include "zmodem/receiver.h"
#include "zmodem/sender.h"

class ZmodemSession {
  public:
    // A receive (the host's sz) or a send (its rz). A send takes the files chosen beforehand,
    // or asks for them at its first step when there are none.
    ZmodemSession(bool receive, std::vector<std::string> chosen);

    // Received bytes to the engine, in order: the count taken, short of count when the byte
    // after them is the host's text (looked at: it goes on as text, shown after TextBack). A
    // file the user declined cancels the host's session.
    size_t Take(const uint8_t* bytes, size_t count);
    // The host's text the engine held before the byte Take stopped at, or until the drain
    // ended (after a Step); shown, it is cleared.
    const std::vector<uint8_t>& TextBack() const { return engine_->TextBack(); }
    void ClearTextBack() { engine_->ClearTextBack(); }
    // Whether the received data still goes through Take (also after the result, for the bytes
    // that close its last frame; after an abort, until the drain ends).
    bool TakesReceived() const { return taking_; }

    // One step at nowMs: the most the session loop may wait before the next step (0: at once;
    // -1: none, the session has its result). While HoldsLoop, the loop reads no keys: the
    // session takes Esc and the leave key itself.
    int Step(uint64_t nowMs);
    bool HoldsLoop() const { return phase_ != Phase::kOver; }
    // The result has been given (or there is none to give) and no received byte is its.
    bool Over() const { return phase_ == Phase::kOver && !taking_; }
    // The result line is on the prompt line (a session that never began has none).
    bool Reported() const { return phase_ == Phase::kOver && reports_; }
    // Ended in order with a file moved whole.
    bool MovedFiles() const;

    // The connection is gone: the session fails and gives its result now.
    void LinkLost();

  private:
    enum class Phase : uint8_t { kStart, kConverse, kDrain, kOver };

    void Begin(uint64_t nowMs);
    int Converse(uint64_t nowMs);
    void EndConversation(uint64_t nowMs);
    int Drain(uint64_t nowMs);
    void Finish();
    bool SendOutgoing();
    void ShowProgress(uint64_t nowMs);
    void Report();
    // With each name cut to nameMost cells at the most.
    std::string ResultText(size_t nameMost) const;
    std::string EndText(size_t nameMost) const;
    std::string Unfinished(size_t nameMost) const;
    std::string Resumed() const;
    size_t LongestName() const;
    static std::string Capitalised(std::string text);
    const std::vector<FileResult>& Results() const;

    ReceivedFiles received_;
    SentFiles sent_;
    std::unique_ptr<zmodem::Receiver> receiver_;
    std::unique_ptr<zmodem::Sender> sender_;
    zmodem::Engine* engine_ = nullptr;
    Phase phase_ = Phase::kStart;
    bool taking_ = true;
    bool reports_ = true;  // a send cancelled at its file prompt ends without a result

    uint64_t sentBytes_ = 0;  // handed to the outgoing path
    // What the last step left, to tell a live link from a silent one at the next.
    uint64_t lastTaken_ = 0;
    int lastPending_ = 0;
    uint64_t lastSent_ = 0;
    uint64_t heardMs_ = 0;  // the host was last heard from, or took what was sent
    uint64_t drainFromMs_ = 0;
    uint64_t shownMs_ = 0;  // the progress was last shown
    bool shown_ = false;
    std::string shownName_;
    struct RateSample {
        uint64_t ms;
        uint64_t bytes;
    };
    std::deque<RateSample> rateSamples_;  // of the file shown, over the last few seconds
};
