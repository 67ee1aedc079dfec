// One connection of the hostile host: what it sends, whether it reads, how it answers option
// commands and how it ends, with a record of what arrived and running counts.
#pragma once

#include <string>

namespace hostile {

// How option commands from the client are answered.
enum class Answer {
    kNone,
    kMirror,    // every WILL, WONT, DO and DONT sent back as it came
    kContrary,  // WONT x with DONT x, DO x with WILL x, WILL x with DO x, DONT x with WONT x
    kOpposite,  // WILL x with DONT x, DO x with WONT x, WONT x with DO x, DONT x with WILL x
};

struct Fault {
    std::string banner;         // sent first
    std::string flood;          // sent again and again; %n stands for the repetition's number
    long long randomBytes = 0;  // random bytes (no form feed) sent instead of a flood
    std::string tail;           // sent once the flood or the random bytes are over
    int formFeedEveryMs = 0;    // a form feed this often, besides the rest (0: none)
    bool deaf = false;          // never reads (the kernel's buffers fill) until told to move on
    bool halfClose = false;     // once data from the client waits unread: shutdown(SHUT_WR)
    long long resetAfter = 0;   // sent bytes after which the connection is reset (0: never)
    Answer answer = Answer::kNone;
    std::string recordPath;  // every byte received is appended here
    std::string statsPath;   // counts, rewritten as they change
    int timeoutMs = 60000;   // the longest the connection is kept
};

// Told by a signal: the flood stops (the tail is sent), or a deaf host reads from then on.
void EndFlood();
void StartReading();

// Serves the connection until it ends. 0 when it ended, 2 when the time-out ended it.
int RunSession(int fd, const Fault& fault);

}  // namespace hostile
