// The demo host's texts in the Kanji code the session is to speak.
#pragma once

#include <string>

namespace demo {

enum class KanjiCode { kSjis, kJis, kEuc, kUtf8 };

// Converts UTF-8 text to the Kanji code (Shift-JIS as code page 932, JIS as ISO-2022-JP,
// EUC as EUC-JP, UTF-8 unchanged). False when iconv cannot.
bool ConvertFromUtf8(const std::string& utf8, KanjiCode code, std::string& out);

// The colour welcome screen, UTF-8.
std::string GreetingText(KanjiCode code);
// What the demo says when its user types exit, UTF-8.
std::string FarewellText();

}  // namespace demo
