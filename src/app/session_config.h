// The settings record, filled once at start-up from mivo.cfg.
#pragma once

#include <cstdint>

#include "local/local_link.h"  // LineDelimiterValue
#include "term/term_link.h"    // KanjiCodeValue
#include "tunables.h"

// TermType: the terminal types offered to the host in turn, at most kTermTypeNames of them,
// each of at most kTermTypeNameLimit characters.
constexpr int kTermTypeNameLimit = 30;
constexpr int kTermTypeNames = 8;

struct SessionConfig {
    uint16_t LastRow;        // last row of the terminal area; the row below is the prompt line
    uint16_t Columns;        // screen columns, also the size of TabStops
    uint16_t KanjiCode;      // KanjiCodeValue
    uint16_t AmbiguousWide;  // 1: the UTF-8 host counts East Asian Ambiguous characters as two
    uint16_t LineDelimiter;  // LineDelimiterValue
    uint16_t RecordLog;
    // The names joined by "," (one name: as written, "": one empty name).
    char TermType[kTermTypeNames * (kTermTypeNameLimit + 1)];
    char DefaultHost[61];  // at most 60 characters
    char LogDir[129];      // at most 128 characters
    uint16_t WindowSize;   // 1: the screen takes the window's size, and the host is told it
    uint16_t SetTitle;     // 1: the host may set the window's title (OSC 0 and 2)
    // The most lines of one burst of output that reach the window's scrollback.
    uint32_t ScrollbackLines = tunables::kDefaultScrollbackLines;
    uint16_t KeyMap;  // KeyMapValue: what the editing and function keys send
    // Where received files go: the setting (at most 128 characters) made absolute, or the
    // default folder (ResolveDownloadDir), once the settings are loaded.
    char DownloadDir[4097];
    uint16_t ZmodemReceive;  // ZmodemReceiveValue: whether a host-started receive asks first
    // The most bytes of a file received without its size (ZmodemMaxSize).
    uint64_t ZmodemMaxSize = tunables::kZmodemMostFileSize;
    uint16_t EscapeKey;  // the control character that opens the escape command line, 0: none
    uint16_t FormFeed;   // FormFeedValue
};
