#include "term/window_title.h"

#include "kanji/codec.h"
#include "kanji/sjis.h"
#include "kanji/unicode.h"

namespace {

bool IsControl(uint32_t scalar) {
    return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F);
}

void Append(std::string& title, uint32_t scalar) {
    if (scalar == 0 || IsControl(scalar)) return;
    uint8_t utf8[kanji::kUtf8Max];
    int count = 0;
    kanji::StoreUtf8(utf8, count, scalar);
    title.append(reinterpret_cast<const char*>(utf8), static_cast<size_t>(count));
}

std::string FromUtf8(const uint8_t* text, size_t length) {
    std::string title;
    for (size_t i = 0; i < length;) {
        size_t n = length - i;
        uint32_t scalar = 0;
        if (!kanji::ReadUtf8(text + i, n, scalar)) {
            ++i;
            continue;
        }
        Append(title, scalar);
        i += n;
    }
    return title;
}

// Shift-JIS, as the screen would show it, character by character.
void AppendSjis(std::string& title, const uint8_t* sjis, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (kanji::IsSjisLead(sjis[i]) && i + 1 < length && kanji::IsSjisTrail(sjis[i + 1])) {
            Append(title, kanji::SjisToUnicode(static_cast<uint16_t>(sjis[i] << 8 | sjis[i + 1])));
            ++i;
        } else if (!kanji::IsSjisLead(sjis[i])) {
            Append(title, kanji::SjisToUnicode(sjis[i]));
        }
    }
}

}  // namespace

std::string WindowTitleFromHost(std::string_view text, uint16_t kanjiCode) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (kanjiCode == kanji::kUtf8) return FromUtf8(bytes, text.size());
    // The other codes through the screen's own conversion to Shift-JIS, a run at a time; a
    // byte a run stops before (a control, a character cut short) is left out.
    std::string title;
    uint8_t sjis[256];
    for (size_t i = 0; i < text.size();) {
        kanji::ReceiveState state{};
        const kanji::TextRun run = kanji::ReceiveText(kanjiCode, state, bytes + i, text.size() - i,
                                                      sjis, sizeof sjis, false);
        AppendSjis(title, sjis, run.written);
        i += run.taken > 0 ? run.taken : 1;
    }
    return title;
}
