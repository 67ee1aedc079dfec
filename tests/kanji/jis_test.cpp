// The code page 932 byte classes, a byte's place in Shift-JIS text, and the JIS <-> Shift-JIS
// arithmetic.
#include "kanji/jis.h"

#include <gtest/gtest.h>

#include <string>

#include "kanji/sjis.h"

namespace {

TEST(ByteClasses, Boundaries) {
    const struct {
        uint8_t b;
        bool lead, trail, kana;
    } cases[] = {
        {0x3F, false, false, false}, {0x40, false, true, false}, {0x7E, false, true, false},
        {0x7F, false, false, false}, {0x80, false, true, false}, {0x81, true, true, false},
        {0x9F, true, true, false},   {0xA0, false, true, false}, {0xA1, false, true, true},
        {0xDF, false, true, true},   {0xE0, true, true, false},  {0xFC, true, true, false},
        {0xFD, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << +c.b);
        EXPECT_EQ(kanji::IsSjisLead(c.b), c.lead);
        EXPECT_EQ(kanji::IsSjisTrail(c.b), c.trail);
        EXPECT_EQ(kanji::IsHalfWidthKana(c.b), c.kana);
    }
}

// Which bytes of a stream begin a double-byte character ('L'), by their place in it.
TEST(SjisPosition, LeadByPlaceNotValue) {
    const struct {
        std::string text;
        std::string begins;
    } cases[] = {
        {"a\x82\xa0"
         "b",
         ".L.."},
        {"\x83\x8c\x8c\x8c", "L.L."},  // a trail of lead value, then a real lead
        {"\x88\x9f\x9f", "L.L"},
        {"\x82\r\x82\xa0", "L.L."},  // a lone lead: the byte after it ends its character
        {"\xb1\x81\x40", ".L."},     // half-width katakana are single bytes
    };
    for (const auto& c : cases) {
        kanji::SjisPosition position{};
        std::string begins;
        for (char b : c.text)
            begins += kanji::BeginsDoubleByte(position, static_cast<uint8_t>(b)) ? 'L' : '.';
        EXPECT_EQ(begins, c.begins) << c.begins;
    }
}

TEST(JisToSjis, Examples) {
    EXPECT_EQ(kanji::JisToSjis(0x2422), 0x82A0);
    EXPECT_EQ(kanji::JisToSjis(0x3021), 0x889F);
    EXPECT_EQ(kanji::JisToSjis(0x2121), 0x8140);
    EXPECT_EQ(kanji::JisToSjis(0x2160), 0x8180);
    EXPECT_EQ(kanji::JisToSjis(0x7E7E), 0xEFFC);
    EXPECT_EQ(kanji::JisToSjis(0x5D21), 0x9F40);
    EXPECT_EQ(kanji::JisToSjis(0x5F21), 0xE040);  // the lead bytes skip A0h to DFh
    EXPECT_EQ(kanji::JisToSjis(0x6021), 0xE09F);
    for (uint16_t bad : {0x2021, 0x2120, 0x7F21, 0x217F, 0x0D0A, 0xA4A2, 0x0000}) {
        EXPECT_EQ(kanji::JisToSjis(bad), 0) << std::hex << bad;
    }
}

TEST(ShiftJisToJis, Mapping) {
    const struct {
        uint16_t sjis;
        uint16_t jis;
    } cases[] = {
        {0x82A0, 0x2422},
        {0x889F, 0x3021},
        {0x8140, 0x2121},
        {0x817E, 0x215F},
        {0x8180, 0x2160},
        {0x819E, 0x217E},
        {0x819F, 0x2221},
        {0x9FFC, 0x5E7E},
        {0xE040, 0x5F21},
        {0xEAA4, 0x7426},
        // not a pair: lead or trail outside its class
        {0x8040, 0},
        {0xA0A0, 0},
        {0xFD40, 0},
        {0x817F, 0},
        {0x813F, 0},
        {0x81FD, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kanji::ShiftJisToJis(c.sjis), c.jis) << std::hex << c.sjis;
    }
}

// Every valid Shift-JIS pair comes back from its JIS code.
TEST(ShiftJisToJis, RoundTrip) {
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (!kanji::IsSjisLead(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!kanji::IsSjisTrail(static_cast<uint8_t>(trail))) continue;
            const uint16_t sjis = static_cast<uint16_t>(lead << 8 | trail);
            ASSERT_EQ(kanji::JisToSjis(kanji::ShiftJisToJis(sjis)), sjis) << std::hex << sjis;
        }
    }
}

}  // namespace
