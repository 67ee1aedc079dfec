// The glyph tables with and without iconv's CP932: only the double-byte characters need it.
#include "host/glyphs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/sjis.h"

namespace {

std::string Text(const host::Glyph& g) {
    return std::string(g.utf8, g.length);
}

// A glyph's look copied out by value, so a list taken before a reload can be compared with the
// tables after it.
struct Shown {
    std::string text;
    int cells;
    bool hostWidthSure;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup; a failed comparison then prints text/cells,
// with a trailing ? where hostWidthSure is false.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.text << "/" << s.cells << (s.hostWidthSure ? "" : "?");
}

std::vector<Shown> SingleByteGlyphs() {
    std::vector<Shown> all;
    for (int b = 0; b < 256; ++b) {
        const host::Glyph& g = host::SingleByteGlyph(static_cast<uint8_t>(b));
        all.push_back({Text(g), g.cells, g.hostWidthSure});
    }
    return all;
}

// iconv_open fails for the code set asked for, as without the CP932 module.
class WithoutCp932 : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host::LoadGlyphs());
        // The snapshot must come before the reopen below, or the test would compare the fallback
        // tables with themselves.
        withCp932 = SingleByteGlyphs();
        host::ReopenCp932ForTesting("MIVO-NO-SUCH-CODE-SET");
    }
    void TearDown() override {
        // The glyph tables outlive the fixture, so later tests need CP932 back; the kanji lookup
        // proves that double-byte conversion works again.
        host::ReopenCp932ForTesting("CP932");
        EXPECT_TRUE(host::LoadGlyphs());
        EXPECT_EQ(Text(*host::DoubleByteGlyph(0x8A, 0xBF)), "漢");
    }
    std::vector<Shown> withCp932;
};

TEST_F(WithoutCp932, SingleBytesLookAsEver) {
    EXPECT_FALSE(host::LoadGlyphs());
    EXPECT_EQ(SingleByteGlyphs(), withCp932);
    // Fixed expectations catch an error that both loads share, which the snapshot comparison would
    // miss.
    const struct {
        uint8_t byte;
        const char* text;
    } cases[] = {
        {'A', "A"},  {'\\', "\\"}, {'~', "~"},  {0x01, "☺"},      {0x1F, "▼"},      {0x7F, "⌂"},
        {0xA1, "｡"}, {0xB1, "ｱ"},  {0xDF, "ﾟ"}, {0x80, "\uFFFD"}, {0x82, "\uFFFD"},
    };
    for (const auto& c : cases) {
        // The int conversion makes the stream print a hex number, not a raw character.
        EXPECT_EQ(Text(host::SingleByteGlyph(c.byte)), c.text) << std::hex << int{c.byte};
    }
}

TEST_F(WithoutCp932, DoubleByteCharactersArePlaceholders) {
    EXPECT_FALSE(host::LoadGlyphs());
    const host::Glyph* kanji = host::DoubleByteGlyph(0x8A, 0xBF);
    ASSERT_NE(kanji, nullptr);
    // One replacement character for each of the two cells keeps the column count.
    EXPECT_EQ(Text(*kanji), "\uFFFD\uFFFD");
    EXPECT_EQ(kanji->cells, 2);
    uint8_t sjis[2];
    EXPECT_EQ(host::Utf8ToSjis("漢", 3, sjis), 0);
}

}  // namespace
