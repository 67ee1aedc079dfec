// Where the host's text begins after bytes of a cut-short transfer, in each Kanji code.
#include "kanji/text_tail.h"

#include <gtest/gtest.h>

#include <string>

#include "kanji/codec.h"

namespace {

TEST(TrailingTextStart, TextBeginsAfterTheLastByteNoCharacterHas) {
    const struct {
        const char* what;
        uint16_t code;
        std::string bytes;
        std::string text;  // what is left from the start
    } cases[] = {
        {"ASCII alone", kanji::kSjis, "host$ ", "host$ "},
        {"a user-defined lead would swallow the prompt's h", kanji::kSjis, "\xE3\x5E\xF2host$ ",
         "host$ "},
        {"a second-level lead would read the h as its trail", kanji::kSjis, "<vQi/\xE9host$ ",
         "host$ "},
        {"a Kanji and half-width kana are text", kanji::kSjis, "\x8A\xBF\xB1$ ", "\x8A\xBF\xB1$ "},
        {"a lead cut short at the end", kanji::kSjis, "ab\xE3", ""},
        {"an EUC lead before ASCII", kanji::kEuc, "\xB3host$ ", "host$ "},
        {"an EUC Kanji prompt", kanji::kEuc, "\x01\xA5\xDB\xA5\xB9$ ", "\xA5\xDB\xA5\xB9$ "},
        {"a UTF-8 lead before ASCII", kanji::kUtf8, "\xE3host$ ", "host$ "},
        {"a UTF-8 surrogate is none", kanji::kUtf8, "\xED\xA0\x80$", "$"},
        {"a UTF-8 prompt", kanji::kUtf8, "\xFF\xE2\x9D\xAF ", "\xE2\x9D\xAF "},
        {"8-bit bytes are no JIS text", kanji::kJis, "\xA5host", "host"},
        {"DEL is no character", kanji::kSjis, "a\x7Fz", "z"},
    };
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const size_t start = kanji::TrailingTextStart(c.code, bytes, c.bytes.size());
        EXPECT_EQ(c.bytes.substr(start), c.text) << c.what;
    }
}

}  // namespace
