// Both tables are built once at start (or on first use), so drawing a frame never converts:
// the single bytes from our own knowledge, the double-byte characters with one iconv call each.
#include "host/glyphs.h"

#include <array>
#include <cstring>
#include <optional>

#include "kanji/unicode.h"

namespace host {
namespace {

// The IBM PC's pictures for the control bytes 00h-1Fh.
constexpr const char* kControlPictures[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};
constexpr const char* kDeletePicture = "⌂";

// Picks the form by length alone and checks no byte; a length other than 1, 2 or 3 is read as four
// bytes. For E2 8C 82 the parts are 2000h, 300h and 2, together U+2302.
uint32_t DecodeUtf8(const char* s, size_t length) {
    const auto b = [s](size_t i) { return static_cast<uint8_t>(s[i]); };
    if (length == 1) return b(0);
    if (length == 2) return (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    if (length == 3) return (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    return (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
}

// Characters every terminal draws two columns wide (East Asian Wide and Fullwidth blocks,
// without their combining marks).
bool SurelyWide(uint32_t c) {
    // The gaps at 302A-302F and 3099-309A are combining marks. A character outside the ranges
    // keeps its cell count and only loses hostWidthSure.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x3029) ||
           (c >= 0x3030 && c <= 0x303E) || (c >= 0x3041 && c <= 0x3096) ||
           (c >= 0x309B && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

// ASCII and half-width katakana: one column everywhere.
bool SurelyNarrow(uint32_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xFF61 && c <= 0xFF9F);
}

// The caller decides how many cells the glyph takes on the PC screen; hostWidthSure tells whether
// the host terminal is certain to advance by as many. A Greek alpha from a double-byte code has 2
// cells but is not in SurelyWide, so it is marked unsure. The bytes must fit Glyph's utf8 array,
// as the copy has no bound.
Glyph MakeGlyph(const char* utf8, size_t length, uint8_t cells) {
    Glyph g;
    std::memcpy(g.utf8, utf8, length);
    g.length = static_cast<uint8_t>(length);
    g.cells = cells;
    const uint32_t c = DecodeUtf8(utf8, length);
    g.hostWidthSure = cells == 2 ? SurelyWide(c) : SurelyNarrow(c);
    return g;
}

Glyph PictureGlyph(const char* utf8) {
    return MakeGlyph(utf8, std::strlen(utf8), 1);
}

constexpr const char* kPlaceholder = "\xEF\xBF\xBD";  // U+FFFD

// Two cells get the character twice, 6 bytes in all, so that two one-column pictures fill the
// pair. The copy must come before the length is doubled, since it uses the old length as both
// offset and size. hostWidthSure stays false, U+FFFD not being in SurelyNarrow.
Glyph PlaceholderGlyph(uint8_t cells) {
    Glyph g = PictureGlyph(kPlaceholder);
    if (cells == 2) {
        std::memcpy(g.utf8 + g.length, kPlaceholder, g.length);
        g.length = static_cast<uint8_t>(2 * g.length);
        g.cells = 2;
    }
    return g;
}

using SingleTable = std::array<Glyph, 256>;

// Control bytes and 7Fh are caught before the conversion so that they show as pictures. A
// conversion length of 0 means the byte has no character of its own and gets the placeholder.
void BuildSingleTable(SingleTable& table) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        char utf8[kUtf8Max];
        size_t length = 0;
        if (b < 0x20) {
            table[b] = PictureGlyph(kControlPictures[b]);
        } else if (b == 0x7F) {
            table[b] = PictureGlyph(kDeletePicture);
        } else if ((length = SjisByteToUtf8(byte, utf8)) != 0) {
            table[b] = MakeGlyph(utf8, length, 1);
        } else {
            table[b] = PlaceholderGlyph(1);
        }
    }
}

// 31 + 29 = 60 lead bytes by 189 trail bytes, 11340 entries.
constexpr int kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr int kTrailCount = 0xFC - 0x40 + 1;
using PairTable = std::array<Glyph, kLeadCount * kTrailCount>;

// Closes the gap A0h-DFh between the two lead ranges: 9Fh gives 30 and E0h gives 31. The lead must
// already have passed IsSjisLead.
int LeadIndex(uint8_t lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
}

// For 82h A0h: lead index 1, times 189, plus 96, is entry 285.
int PairIndex(uint8_t lead, uint8_t trail) {
    return LeadIndex(lead) * kTrailCount + (trail - 0x40);
}

// Slots whose trail byte IsSjisTrail refuses keep a default Glyph; DoubleByteGlyph makes the same
// test and does not hand them out.
void BuildPairTable(PairTable& table) {
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsSjisLead(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!IsSjisTrail(static_cast<uint8_t>(trail))) continue;
            const auto l = static_cast<uint8_t>(lead);
            const auto t = static_cast<uint8_t>(trail);
            char utf8[kUtf8Max];
            const size_t length = SjisPairToUtf8(l, t, utf8);
            table[PairIndex(l, t)] = length ? MakeGlyph(utf8, length, 2) : PlaceholderGlyph(2);
        }
    }
}

struct Tables {
    SingleTable single;
    PairTable pairs;
};
// Empty until LoadGlyphs runs.
std::optional<Tables> tables;

// Ignores the result of LoadGlyphs, because the tables are filled even when code page 932 is not
// available.
const Tables& LoadedTables() {
    if (!tables) LoadGlyphs();
    return *tables;
}

}  // namespace

// Calling this again destroys the old tables first, so references and pointers handed out earlier
// must not be kept across it.
bool LoadGlyphs() {
    tables.emplace();
    BuildSingleTable(tables->single);
    BuildPairTable(tables->pairs);
    return Cp932Available();
}

const Glyph& SingleByteGlyph(uint8_t byte) {
    return LoadedTables().single[byte];
}

// Made afresh and returned by value, without the tables. It takes one cell whatever the character,
// so a wide one is marked unsure.
Glyph HeldCharacterGlyph(uint16_t scalar) {
    uint8_t utf8[kanji::kUtf8Max];
    int length = 0;
    kanji::StoreUtf8(utf8, length, scalar);
    return MakeGlyph(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length), 1);
}

// Null means the bytes cannot form a pair; a well-formed pair without a character gives the
// two-cell placeholder instead. The test also keeps PairIndex inside the table.
const Glyph* DoubleByteGlyph(uint8_t lead, uint8_t trail) {
    if (!IsSjisLead(lead) || !IsSjisTrail(trail)) return nullptr;
    return &LoadedTables().pairs[PairIndex(lead, trail)];
}

}  // namespace host
