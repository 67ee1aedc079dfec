/*
 * Builds the demo host's greeting and farewell as UTF-8 text with terminal escapes, and converts
 * UTF-8 to a session's Kanji code through iconv. The texts are not converted here: the greeting
 * uses the code only to print its label, so conversion is a separate step. No state is kept
 * between calls.
 */
#include "tools/demo-host/greeting.h"

#include <iconv.h>

#include <cerrno>

namespace demo {
namespace {

// The return after the switch serves values outside the enumeration, which are treated as
// Shift-JIS.
const char* IconvName(KanjiCode code) {
    switch (code) {
        case KanjiCode::kSjis:
            return "CP932";
        case KanjiCode::kJis:
            return "ISO-2022-JP";
        case KanjiCode::kEuc:
            return "EUC-JP";
        case KanjiCode::kUtf8:
            return "UTF-8";
    }
    return "CP932";
}

const char* CodeLabel(KanjiCode code) {
    switch (code) {
        case KanjiCode::kSjis:
            return "Shift-JIS";
        case KanjiCode::kJis:
            return "JIS (ISO-2022-JP)";
        case KanjiCode::kEuc:
            return "EUC-JP";
        case KanjiCode::kUtf8:
            return "UTF-8";
    }
    return "";
}

}  // namespace

bool ConvertFromUtf8(const std::string& utf8, KanjiCode code, std::string& out) {
    iconv_t cd = iconv_open(IconvName(code), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Cleared only once iconv has opened, so an unsupported code leaves out untouched. If
    // conversion fails later, out keeps the part converted so far.
    out.clear();
    // A copy, because iconv takes a pointer to non-const input.
    std::string input = utf8;
    char* in = input.data();
    size_t inLeft = input.size();
    bool ok = true;
    char buffer[1024];
    // The last round (in == nullptr) flushes a JIS shift back to ASCII.
    for (bool flushing = false;;) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = flushing ? iconv(cd, nullptr, nullptr, &o, &oLeft)
                                  : iconv(cd, &in, &inLeft, &o, &oLeft);
        // Appended before the result is checked: when the 1024-byte buffer fills up, iconv reports
        // E2BIG with valid output in it, and the loop goes on with the remaining input.
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
        if (r != static_cast<size_t>(-1)) {
            if (flushing) break;
            flushing = true;
        }
    }
    iconv_close(cd);
    return ok;
}

std::string GreetingText(KanjiCode code) {
    // ESC[2J clears, ESC[H homes; colours are SGR 30-37 / 40-47 with 1 for intensity.
    std::string s = "\x1b[0m\x1b[2J\x1b[H";
    s += "\x1b[1;37;44m  Mivo デモホスト  --  Mivo demo host  \x1b[0m\r\n\r\n";
    s += "  \x1b[1;33mようこそ！\x1b[0m 日本語の表示テストです。\r\n";
    s += "  漢字・ひらがな・カタカナ：東京、大阪、さくら、テレネット\r\n";
    s += "  記号：「」『』【】〒※→←↑↓○●□■△▲\r\n\r\n";
    s += "  \x1b[31m赤 \x1b[32m緑 \x1b[33m黄 \x1b[34m青 \x1b[35m紫 \x1b[36m水色 \x1b[37m白"
         "\x1b[0m   \x1b[7m 反転 \x1b[0m \x1b[1m 強調 \x1b[0m\r\n";
    s += "  \x1b[30;47m 白地に黒 \x1b[0m \x1b[37;41m 赤地に白 \x1b[0m\r\n\r\n";
    s += std::string("  Kanji code of this session: ") + CodeLabel(code) + "\r\n";
    s += "  Everything you type is echoed back. Type exit to end the session.\r\n\r\n";
    return s;
}

std::string FarewellText() {
    return "\r\nさようなら。 Bye.\r\n";
}

}  // namespace demo
