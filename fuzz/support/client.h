// The client's layers as a session starts on an 80 x 25 PC, for the targets that drive them
// with what a host sends or a user types.
#pragma once

#include <cstdint>

#include "kanji/codec.h"

namespace fuzz_support {

// Every Kanji code, so that a target's choice reaches each of them.
constexpr int kKanjiCodes = kanji::kUtf8 + 1;

// A fresh headless PC; every layer's state reset and linked; the settings of a vt100 on the
// whole screen in this Kanji code, with the shift status line on, the scroll region the
// terminal area and the tab stops allocated; nothing sent, writes succeeding.
void StartClient(uint16_t kanjiCode);

}  // namespace fuzz_support
