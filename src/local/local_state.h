// The local layer's state, in one record: the send side's Kanji state, the session log and
// the path of mivo.cfg.
#pragma once

#include <cstdint>

#include "kanji/codec.h"
#include "tunables.h"

// The session log: what the screen was given, appended to a date-named file. The bytes wait
// in held until whole lines of them are written, so that sessions recording into one file
// never split each other's lines.
struct SessionLog {
    int recording = 0;
    int handle = -1;  // the open log file, -1 while closed
    char name[129] = {};
    uint8_t held[tunables::kLogHeldMax] = {};
    int heldCount = 0;
    int heldLines = 0;  // the held bytes up to the last line end
    uint64_t lastWriteMs = 0;
};

// Full path of mivo.cfg: the program's directory and the file name. Room for any host path
// (the DOS program's 129 characters would cut a deep install's path into a wrong one).
constexpr int kConfigPathSize = 4096 + sizeof "mivo.cfg";

struct LocalState {
    // The send side's Kanji state (JisKanjiIn: a Kanji-in was sent and no Kanji-out after
    // it), shared by everything that sends typed text.
    kanji::SendState KanjiSend;
    // A paste's start reached the host framed, so its end is framed too, whatever the host's
    // mode by then.
    uint16_t PasteFramed;
    SessionLog sessionLog;
    char ConfigPath[kConfigPathSize];

    // As at program start: nothing recorded, no Kanji-in open, no paste framed, no path.
    void Reset();
};

extern LocalState localState;
