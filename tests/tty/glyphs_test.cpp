// The glyph tables over the Kanji module's code page 932 tables.
#include "tty/glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The length comes from the glyph, so the comparison also catches a wrong length.
std::string Text(const tty::Glyph& g) {
    return std::string(g.utf8, g.length);
}

TEST(Glyphs, SingleBytes) {
    // Covers ASCII, control codes drawn as PC symbols, half-width katakana from A1h to DFh, and
    // bytes with no character of their own, which give U+FFFD. Byte 00h shows as a blank.
    const struct {
        uint8_t byte;
        const char* text;
        bool hostWidthSure;
    } cases[] = {
        {'A', "A", true},        {'\\', "\\", true},      {'~', "~", true},
        {0x00, " ", true},       {0x01, "☺", false},      {0x1F, "▼", false},
        {0x7F, "⌂", false},      {0xA1, "｡", true},       {0xB1, "ｱ", true},
        {0xDF, "ﾟ", true},       {0x80, "\uFFFD", false}, {0x82, "\uFFFD", false},
        {0xA0, "\uFFFD", false}, {0xFD, "\uFFFD", false},
    };
    for (const auto& c : cases) {
        const tty::Glyph& g = tty::SingleByteGlyph(c.byte);
        // int{} makes the stream print the byte as a hex number instead of a character.
        EXPECT_EQ(Text(g), c.text) << std::hex << int{c.byte};
        EXPECT_EQ(g.cells, 1) << std::hex << int{c.byte};
        EXPECT_EQ(g.hostWidthSure, c.hostWidthSure) << std::hex << int{c.byte};
    }
}

TEST(Glyphs, DoubleByteCharacters) {
    const struct {
        uint8_t lead;
        uint8_t trail;
        const char* text;
        bool hostWidthSure;
    } cases[] = {
        {0x8A, 0xBF, "漢", true},
        {0x82, 0xA0, "あ", true},
        {0x81, 0x40, "\u3000", true},
        {0x81, 0x5F, "＼", true},
        {0xFA, 0x40, "ⅰ", false},
        {0x87, 0x40, "①", false},
        {0x85, 0x40, "\uFFFD\uFFFD", false},  // a pair code page 932 leaves empty
    };
    for (int drawn = 0; drawn < 2; ++drawn) {  // made on first use, then the same
        for (const auto& c : cases) {
            const tty::Glyph* g = tty::DoubleByteGlyph(c.lead, c.trail);
            // Ends the test on null, because the lines below dereference g.
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(Text(*g), c.text) << std::hex << int{c.lead} << int{c.trail};
            // An empty pair still takes two cells, hence its two replacement characters.
            EXPECT_EQ(g->cells, 2);
            EXPECT_EQ(g->hostWidthSure, c.hostWidthSure) << std::hex << int{c.lead} << int{c.trail};
        }
    }
    // Null is for bytes that cannot form a pair: trail bytes start at 40h, and A1h is a katakana
    // byte. 85h 40h above is well formed but unassigned, so it gets a glyph.
    EXPECT_EQ(tty::DoubleByteGlyph(0x8A, 0x3F), nullptr);  // no trail byte
    EXPECT_EQ(tty::DoubleByteGlyph(0xA1, 0x40), nullptr);  // no lead byte
}

}  // namespace
