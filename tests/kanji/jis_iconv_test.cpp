// JisToSjis against glibc's iconv over the whole 94 x 94 square of JIS X 0208, both from
// EUC-JP and from ISO-2022-JP to CP932.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kanji/jis.h"
#include "tests/kanji/iconv_converter.h"

namespace {

using kanji_testing::Converter;

// The characters JIS X 0208 (1990) assigns, as ranges of codes.
struct Range {
    uint16_t first, last;
};
constexpr Range kAssigned[] = {
    {0x2121, 0x217E},                                      // row 1: symbols
    {0x2221, 0x222E}, {0x223A, 0x2241}, {0x224A, 0x2250},  // row 2: symbols
    {0x225C, 0x226A}, {0x2272, 0x2279}, {0x227E, 0x227E},
    {0x2330, 0x2339}, {0x2341, 0x235A}, {0x2361, 0x237A},  // row 3: digits, Latin
    {0x2421, 0x2473},                                      // row 4: hiragana
    {0x2521, 0x2576},                                      // row 5: katakana
    {0x2621, 0x2638}, {0x2641, 0x2658},                    // row 6: Greek
    {0x2721, 0x2741}, {0x2751, 0x2771},                    // row 7: Cyrillic
    {0x2821, 0x2840},                                      // row 8: box drawing
    {0x3021, 0x4F53},                                      // rows 16 to 47: level 1 kanji
    {0x5021, 0x7426},                                      // rows 48 to 84: level 2 kanji
};

bool Assigned(uint16_t code) {
    for (const Range& r : kAssigned) {
        if (code >= r.first && code <= r.last && (code & 0xFF) >= 0x21 && (code & 0xFF) <= 0x7E)
            return true;
    }
    return false;
}

TEST(JisToSjis, AgreesWithIconvOnEveryAssignedCode) {
    Converter fromEuc("CP932", "EUC-JP");
    Converter fromJis("CP932", "ISO-2022-JP");
    ASSERT_TRUE(fromEuc.ok());
    ASSERT_TRUE(fromJis.ok());
    int assigned = 0;
    std::vector<uint16_t> mismatches;
    std::set<uint16_t> refused;
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            const uint16_t code = static_cast<uint16_t>(j1 << 8 | j2);
            const uint16_t ours = kanji::JisToSjis(code);
            const std::string mine{static_cast<char>(ours >> 8), static_cast<char>(ours)};
            const std::string euc =
                fromEuc.Convert({static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)});
            const std::string jis = fromJis.Convert(std::string("\x1b$B") + static_cast<char>(j1) +
                                                    static_cast<char>(j2) + "\x1b(B");
            EXPECT_EQ(euc, jis) << std::hex << code;
            if (euc.empty()) {
                refused.insert(code);
            } else if (euc != mine) {
                mismatches.push_back(code);
            }
            assigned += Assigned(code);
        }
    }
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " codes convert differently";
    EXPECT_EQ(assigned, 6879);
    // iconv refuses exactly the codes JIS X 0208 leaves empty (rows 9 to 15 among them, which
    // CP932 fills with NEC's specials in row 13, and rows 85 to 94, with IBM's extensions in
    // rows 89 to 92); JisToSjis maps those by the same arithmetic as the rest.
    std::set<uint16_t> unassigned;
    for (int j1 = 0x21; j1 <= 0x7E; ++j1)
        for (int j2 = 0x21; j2 <= 0x7E; ++j2)
            if (!Assigned(static_cast<uint16_t>(j1 << 8 | j2)))
                unassigned.insert(static_cast<uint16_t>(j1 << 8 | j2));
    EXPECT_EQ(refused, unassigned);
    EXPECT_EQ(refused.size(), 94u * 94u - 6879u);
}

}  // namespace
