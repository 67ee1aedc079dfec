// What the keyboard translation and the local commands read above themselves, handed to them
// at start-up in one record, so that they never include an upper layer's header.
#pragma once

#include <cstdint>

struct LocalLink {
    // The settings they read, where they live (they may change while connected).
    const uint16_t* kanjiCode;  // the host's Kanji code (KanjiCodeValue)

    // Unlinked: Shift-JIS.
    void Reset();
};

extern LocalLink localLink;
