// The title a host gives the window (OSC 0 and 2), made fit for the user's terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The host's text, in its Kanji code, as UTF-8 with every control character (C0, DEL, C1)
// and every byte that is no character of the code left out.
std::string WindowTitleFromHost(std::string_view text, uint16_t kanjiCode);
