// What the terminal reads and calls above itself, handed to it at start-up in one record (as
// libvterm's callback structs are), so that it never includes an upper layer's header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kanji/codec.h"

// The values of the Kanji code setting are the codes of the Kanji module's codecs.
using KanjiCodeValue = kanji::Code;
constexpr KanjiCodeValue kKanjiSjis = kanji::kSjis;
constexpr KanjiCodeValue kKanjiJis = kanji::kJis;
constexpr KanjiCodeValue kKanjiEuc = kanji::kEuc;
constexpr KanjiCodeValue kKanjiUtf8 = kanji::kUtf8;
// The values of the form feed setting: wait for a key and clear the screen, clear it at once,
// or move down a line as a line feed does.
enum FormFeedValue : uint16_t { kFormFeedWait = 0, kFormFeedClear = 1, kFormFeedLineFeed = 2 };

struct TermLink {
    // The settings it reads, where they live (they may change while connected).
    const uint16_t* kanjiCode;  // the host's Kanji code: 0 Shift-JIS, 1 JIS, 2 EUC, 3 UTF-8
    const uint16_t* lastRow;    // last row of the terminal area; the prompt line is below it
    const uint16_t* columns;    // screen columns, also the size of TabStops
    // 1: a UTF-8 host counts the East Asian Ambiguous characters two columns wide.
    const uint16_t* ambiguousWide;
    const uint16_t* setTitle;  // 1: the host's OSC 0 and 2 give the window its title
    const uint16_t* formFeed;  // FormFeedValue
    // The calls it makes upward.
    int (*sendText)(const char* text);  // a status report to the host; 1 when it was taken
    // Bytes the screen was given, in order, for the session log: a run of text in one call.
    void (*writeLog)(const uint8_t* bytes, size_t count);
    void (*closeLog)();  // at exit, before the console is put back
    // Whether a keystroke is a leave key (bound to end the session), which no wait may hold.
    bool (*isLeaveKey)(uint16_t key);

    // Unlinked: Shift-JIS (ambiguous characters narrow) on 80 x 24 rows above the prompt line,
    // a form feed that waits, nothing sent or logged, no leave key.
    void Reset();
};

extern TermLink termLink;
