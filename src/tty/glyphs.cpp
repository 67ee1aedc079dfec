// The glyphs come from the Kanji module's code page 932 tables. The single bytes are made all
// at once on first use; a double-byte character's glyph is made the first time it is drawn,
// so start-up converts nothing.
#include "tty/glyphs.h"

#include <array>
#include <cstring>

#include "kanji/unicode.h"

namespace tty {
namespace {

// The IBM PC's pictures for the control bytes 00h-1Fh (00h a blank) and for 7Fh.
constexpr uint16_t kControlPictures[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr uint16_t kDeletePicture = 0x2302;

// Characters every terminal draws two columns wide (East Asian Wide and Fullwidth blocks,
// without their combining marks).
bool SurelyWide(uint32_t c) {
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

Glyph MakeGlyph(uint32_t scalar, uint8_t cells) {
    Glyph g;
    int length = 0;
    kanji::StoreUtf8(reinterpret_cast<uint8_t*>(g.utf8), length, scalar);
    g.length = static_cast<uint8_t>(length);
    g.cells = cells;
    g.hostWidthSure = cells == 2 ? SurelyWide(scalar) : SurelyNarrow(scalar);
    return g;
}

Glyph PlaceholderGlyph(uint8_t cells) {
    Glyph g = MakeGlyph(kanji::kReplacementCharacter, 1);
    if (cells == 2) {
        std::memcpy(g.utf8 + g.length, g.utf8, g.length);
        g.length = static_cast<uint8_t>(2 * g.length);
        g.cells = 2;
    }
    return g;
}

using SingleTable = std::array<Glyph, 256>;

Glyph MakeSingleByteGlyph(uint8_t byte) {
    if (byte < 0x20) return MakeGlyph(kControlPictures[byte], 1);
    if (byte == 0x7F) return MakeGlyph(kDeletePicture, 1);
    const uint32_t scalar = kanji::SjisToUnicode(byte);
    return scalar ? MakeGlyph(scalar, 1) : PlaceholderGlyph(1);
}

constexpr int kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr int kTrailCount = 0xFC - 0x40 + 1;
using PairTable = std::array<Glyph, kLeadCount * kTrailCount>;

int LeadIndex(uint8_t lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
}

int PairIndex(uint8_t lead, uint8_t trail) {
    return LeadIndex(lead) * kTrailCount + (trail - 0x40);
}

struct Tables {
    SingleTable single;
    PairTable pairs;  // a glyph of length 0 is not made yet
};

Tables& LoadedTables() {
    static Tables* const tables = [] {
        static Tables made;
        for (int b = 0; b < 256; ++b) made.single[b] = MakeSingleByteGlyph(static_cast<uint8_t>(b));
        return &made;
    }();
    return *tables;
}

}  // namespace

const Glyph& SingleByteGlyph(uint8_t byte) {
    return LoadedTables().single[byte];
}

Glyph HeldCharacterGlyph(uint32_t scalar, uint8_t cells) {
    return MakeGlyph(scalar, cells);
}

const Glyph* DoubleByteGlyph(uint8_t lead, uint8_t trail) {
    if (!kanji::IsSjisLead(lead) || !kanji::IsSjisTrail(trail)) return nullptr;
    Glyph& glyph = LoadedTables().pairs[PairIndex(lead, trail)];
    if (glyph.length == 0) {
        const uint32_t scalar = kanji::SjisToUnicode(static_cast<uint16_t>(lead << 8 | trail));
        glyph = scalar ? MakeGlyph(scalar, 2) : PlaceholderGlyph(2);
    }
    return &glyph;
}

}  // namespace tty
