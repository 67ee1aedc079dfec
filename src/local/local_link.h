// What the keyboard translation and the local commands read and change above themselves,
// handed to them at start-up in one record, so that they never include an upper layer's
// header.
#pragma once

#include <cstdint>

// The values of the line delimiter setting: what a typed or sent CR LF pair becomes.
enum LineDelimiterValue : uint16_t { kDelimCrLf = 0, kDelimCr = 1, kDelimLf = 2 };
// The values of the key map setting: what the editing and function keys send.
enum KeyMapValue : uint16_t { kKeyMapPc = 0, kKeyMapVt220 = 1 };
// The values of the ZMODEM receive setting: a receive the host starts asks for each file,
// takes every file, or is not started at all (its bytes are text).
enum ZmodemReceiveValue : uint16_t {
    kZmodemReceiveAsk = 0,
    kZmodemReceiveYes = 1,
    kZmodemReceiveNo = 2
};

struct LocalLink {
    // The settings, where they live. The mode menus change the first two while connected.
    uint16_t* kanjiCode;        // the host's Kanji code (KanjiCodeValue)
    uint16_t* lineDelimiter;    // LineDelimiterValue
    const uint16_t* lastRow;    // last row of the terminal area; the prompt line is below it
    const uint16_t* columns;    // screen columns
    const char* logDir;         // the folder of the session logs (LogDir), "" for none
    const uint16_t* localEcho;  // 1 while the client shows what it sends (LocalEcho)
    const uint16_t* keyMap;     // KeyMapValue
    const char* downloadDir;    // where received files go (DownloadDir), "" for the start-up folder
    const uint64_t* zmodemMaxSize;  // the most bytes of a received file without its size
    const uint16_t* zmodemReceive;  // ZmodemReceiveValue
    const uint16_t* escapeKey;      // the character that opens the escape command line, 0: none

    // Unlinked: settings of its own, Shift-JIS, CR LF and the PC key map on 80 x 24 rows
    // above the prompt line.
    void Reset();
};

extern LocalLink localLink;
