// The UTF-8 codec against glibc's iconv over whole character sets: every JIS X 0208
// character as a UTF-8 host converts it from EUC-JP, and every code page 932 character both
// ways.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include "kanji/codec.h"
#include "kanji/jis.h"
#include "kanji/sjis.h"
#include "kanji/unicode.h"
#include "tests/kanji/iconv_converter.h"

namespace {

using kanji_testing::Converter;

std::string shown;  // the Shift-JIS bytes written
uint32_t held = 0;  // the last character held whole, and its columns
int heldColumns = 0;
int heldCount = 0;
void Show(uint8_t b) {
    shown += static_cast<char>(b);
}
void Hold(uint32_t scalar, int columns) {
    held = scalar;
    heldColumns = columns;
    ++heldCount;
}

// As a host that counts ambiguous characters wide sees them: every character code page 932
// has in its code.
std::string Receive(const std::string& utf8, bool ambiguousWide = true) {
    kanji::ReceiveState state{};
    shown.clear();
    heldCount = 0;
    const kanji::ScreenWriter writer{Show, Hold, ambiguousWide};
    for (char c : utf8) {
        if (!kanji::ReceiveByte(kanji::kUtf8, state, static_cast<uint8_t>(c), writer)) shown += c;
    }
    return shown;
}

std::string Send(uint8_t lead, uint8_t trail) {
    kanji::SendState state{};
    uint8_t out[8];
    int count = 0;
    kanji::SendPair(kanji::kUtf8, state, lead, trail, out, count);
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(count));
}

std::string Sjis(uint16_t code) {
    return {static_cast<char>(code >> 8), static_cast<char>(code)};
}

TEST(Utf8Codec, EveryJisX0208CharacterFromEucJpShowsAsItsShiftJis) {
    Converter fromEuc("UTF-8", "EUC-JP");
    ASSERT_TRUE(fromEuc.ok());
    int characters = 0;
    std::vector<uint16_t> wrong;
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            const std::string utf8 =
                fromEuc.Convert({static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)});
            if (utf8.empty()) continue;
            ++characters;
            const uint16_t jis = static_cast<uint16_t>(j1 << 8 | j2);
            if (Receive(utf8) != Sjis(kanji::JisToSjis(jis))) wrong.push_back(jis);
        }
    }
    EXPECT_EQ(characters, 6879);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " codes, the first " << std::hex
                               << (wrong.empty() ? 0 : wrong[0]);
}

// Each character goes out as iconv's CP932 writes it in UTF-8 and comes back as a code that
// iconv gives the same character (NEC's and IBM's duplicates come back as one of the pair).
TEST(Utf8Codec, EveryCodePage932CharacterBothWays) {
    Converter fromSjis("UTF-8", "CP932");
    ASSERT_TRUE(fromSjis.ok());
    int characters = 0;
    std::vector<uint16_t> wrong;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!kanji::IsSjisLead(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
            const std::string utf8 = fromSjis.Convert(Sjis(code));
            if (utf8.empty()) {
                if (Send(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)) != "\xef\xbf\xbd")
                    wrong.push_back(code);
                continue;
            }
            ++characters;
            const std::string sent = Send(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            if (sent != utf8 || fromSjis.Convert(Receive(sent)) != utf8) wrong.push_back(code);
        }
    }
    EXPECT_GT(characters, 7900);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " codes, the first " << std::hex
                               << (wrong.empty() ? 0 : wrong[0]);
}

// With glibc's widths, each double-byte character of code page 932 keeps its code where
// wcwidth under C.UTF-8 gives it two columns and is held whole in one cell where it gives one.
TEST(Utf8Codec, DoubleByteCharactersTakeTheColumnsOfWcwidth) {
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    Converter fromSjis("UTF-8", "CP932");
    ASSERT_TRUE(fromSjis.ok());
    int narrow = 0;
    std::vector<uint16_t> wrong;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!kanji::IsSjisLead(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
            const std::string utf8 = fromSjis.Convert(Sjis(code));
            wchar_t scalar = 0;
            std::mbstate_t mb{};
            if (utf8.empty() || std::mbrtowc(&scalar, utf8.data(), utf8.size(), &mb) != utf8.size())
                continue;
            const std::string shownBytes = Receive(utf8, false);
            const bool right = wcwidth(scalar) == 2
                                   ? shownBytes == Receive(utf8) && heldCount == 0
                                   : shownBytes.empty() && heldCount == 1 &&
                                         held == static_cast<uint32_t>(scalar) && heldColumns == 1;
            if (!right) wrong.push_back(code);
            if (wcwidth(scalar) != 2) ++narrow;
        }
    }
    EXPECT_GT(narrow, 400);  // Greek, Cyrillic, box drawing, symbols
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " codes, the first " << std::hex
                               << (wrong.empty() ? 0 : wrong[0]);
}

// HostColumns is wcwidth under C.UTF-8 for every scalar from U+00A0 (a width of -1 or above 2
// counts as one column), and one column below it.
TEST(HostColumns, AgreesWithWcwidthOnEveryScalar) {
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    std::vector<uint32_t> wrong;
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        const int width = c < 0xA0 || surrogate ? 1 : wcwidth(static_cast<wchar_t>(c));
        if (kanji::HostColumns(c) != (width == 0 || width == 2 ? width : 1)) wrong.push_back(c);
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " scalars, the first " << std::hex
                               << (wrong.empty() ? 0 : wrong[0]);
}

}  // namespace
