// The CSI collector: what one pass makes of a sequence's bytes, the same through the byte entry,
// the span entry in one piece and the span entry cut at every place.
#include "term/csi_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
    std::vector<int> params;
    char marker = 0;
    char intermediate = 0;
    bool irregular = false;
    char final = 0;
    bool fits = true;
    bool operator==(const Parsed&) const = default;
};

void PrintTo(const Parsed& p, std::ostream* os) {
    *os << "{";
    for (const int n : p.params) *os << n << ",";
    *os << " marker " << int{p.marker} << " intermediate " << int{p.intermediate} << " irregular "
        << p.irregular << " final " << int{p.final} << " fits " << p.fits << "}";
}

Parsed Of(const CsiCollector& csi) {
    const CsiSequence& s = csi.Sequence();
    return {std::vector<int>(s.params, s.params + s.count),
            static_cast<char>(s.marker),
            static_cast<char>(s.intermediate),
            s.irregular,
            static_cast<char>(s.final),
            csi.Fits()};
}

// The bytes after ESC [ through the byte entry; the text it kept.
Parsed ByBytes(const std::string& bytes, std::string& text) {
    CsiCollector csi;
    csi.Begin();
    for (const char c : bytes) {
        if (csi.TakeByte(static_cast<uint8_t>(c))) break;
    }
    text = csi.Text();
    return Of(csi);
}

// The same through the span entry, in two pieces cut at `cut`, the text kept as TermPutBytes
// keeps it.
Parsed BySpans(const std::string& bytes, size_t cut, std::string& text) {
    CsiCollector csi;
    csi.Begin();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (const auto& [from, to] : {std::pair{p, p + cut}, std::pair{p + cut, p + bytes.size()}}) {
        const size_t before = csi.Taken();
        const uint8_t* const q = csi.TakeSpan(from, to);
        csi.KeepText(from, static_cast<size_t>(q - from), before);
        if (csi.Ended()) break;
    }
    text = csi.Text();
    return Of(csi);
}

struct CollectCase {
    const char* name;
    std::string bytes;  // after ESC [, the final byte included
    Parsed parsed;
};

void PrintTo(const CollectCase& c, std::ostream* os) {
    *os << c.name;
}

class CsiCollect : public testing::TestWithParam<CollectCase> {};

TEST_P(CsiCollect, EveryEntryParsesAlike) {
    const CollectCase& c = GetParam();
    std::string byteText;
    EXPECT_EQ(ByBytes(c.bytes, byteText), c.parsed) << "byte by byte";
    if (c.parsed.fits) {
        EXPECT_EQ(byteText, "[" + c.bytes);
    }
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        std::string spanText;
        EXPECT_EQ(BySpans(c.bytes, cut, spanText), c.parsed) << "cut at " << cut;
        EXPECT_EQ(spanText, byteText) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CsiCollect,
    testing::Values(
        CollectCase{"NoNumbers", "H", {{}, 0, 0, false, 'H'}},
        CollectCase{"Two", "12;34H", {{12, 34}, 0, 0, false, 'H'}},
        CollectCase{"EmptyOnesAreZero", ";5;m", {{0, 5, 0}, 0, 0, false, 'm'}},
        CollectCase{"ZeroIsANumber", "0c", {{0}, 0, 0, false, 'c'}},
        // Numbers stop at 9999, however many digits: never cut down to 16 bits.
        CollectCase{"Saturates", "65536;5H", {{9999, 5}, 0, 0, false, 'H'}},
        CollectCase{"ManyDigitsSaturate", std::string(40, '7') + "d", {{9999}, 0, 0, false, 'd'}},
        CollectCase{"PrivateMarker", "?1049h", {{1049}, '?', 0, false, 'h'}},
        CollectCase{"MarkerAndList", "?1006;1000h", {{1006, 1000}, '?', 0, false, 'h'}},
        CollectCase{"OtherMarker", ">0c", {{0}, '>', 0, false, 'c'}},
        CollectCase{"Intermediate", "2 q", {{2}, 0, ' ', false, 'q'}},
        CollectCase{"IntermediateAlone", "!p", {{}, 0, '!', false, 'p'}},
        // A marker further on ends the digits of its parameter; the next one counts again.
        CollectCase{"MarkerFurtherOn", "1?2;3H", {{1, 3}, 0, 0, true, 'H'}},
        CollectCase{"SecondMarker", "??1h", {{0}, '?', 0, true, 'h'}},
        CollectCase{"Colon", "38:5:1m", {{38}, 0, 0, true, 'm'}},
        // A parameter byte after an intermediate one, or a second intermediate: irregular.
        CollectCase{"ParameterAfterIntermediate", " 1;2H", {{0, 2}, 0, 0, true, 'H'}},
        CollectCase{"TwoIntermediates", "1  q", {{1}, 0, ' ', true, 'q'}},
        // A control byte and a byte of 80h or more are final bytes too.
        CollectCase{"ControlByteEnds", "1\r", {{1}, 0, 0, false, '\r'}},
        CollectCase{"HighByteEnds", "1\x82", {{1}, 0, 0, false, '\x82'}},
        // Past the sixteenth number the digits go on into it.
        CollectCase{"SixteenNumbers",
                    "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m",
                    {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1617}, 0, 0, false, 'm'}},
        CollectCase{"LongestFits", std::string(127, '1') + "m", {{9999}, 0, 0, false, 'm'}},
        CollectCase{
            "OneMoreIsDropped", std::string(128, '1') + "m", {{9999}, 0, 0, false, 'm', false}}));

// The span entry leaves an ESC to the byte path and goes on with the same sequence after it.
TEST(CsiCollectorSpan, StopsBeforeAnEsc) {
    CsiCollector csi;
    csi.Begin();
    const std::string bytes = "12\x1b[3m";
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* const q = csi.TakeSpan(p, p + bytes.size());
    EXPECT_EQ(q, p + 2);
    EXPECT_FALSE(csi.Ended());
    EXPECT_EQ(csi.Taken(), 2u);
}

}  // namespace
