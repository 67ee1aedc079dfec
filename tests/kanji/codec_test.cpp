// Each Kanji code's codec, both directions, as tables: host bytes to what the screen is given,
// and typed Shift-JIS to the bytes the host is sent.
#include "kanji/codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kanji/sjis.h"

namespace {

std::string Hex(uint8_t b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

void Append(std::string& hex, const std::string& item) {
    if (!hex.empty()) hex += ' ';
    hex += item;
}

std::string screen;  // what the codec writes, as hex
void WriteToScreen(uint8_t sjis) {
    Append(screen, Hex(sjis));
}

struct ReceiveCase {
    const char* name;
    uint16_t code;
    kanji::ReceiveState before;
    std::string input;
    // Bytes written by the codec as hex; a byte handed back to the caller in parentheses.
    std::string screen;
    kanji::ReceiveState after = {};
};

const ReceiveCase kReceiveCases[] = {
    {"SJIS passes every byte back",
     kanji::kSjis,
     {},
     "\x82\xa0\x8e\xff\xb1",
     "(82) (A0) (8E) (FF) (B1)"},
    {"SJIS clears a JIS shift", kanji::kSjis, {1, 0, 0}, "$", "(24)"},
    {"SJIS after a switch mid-character", kanji::kSjis, {1, 0x24, 0}, "\"a", "24 22 (61)"},
    {"SJIS after a switch mid-SS3", kanji::kSjis, {0, 0x8F, 0xA2}, "\xaf", "8F A2 AF"},
    {"JIS unshifted", kanji::kJis, {}, "$\"\x82", "(24) (22) (82)"},
    {"JIS shifted", kanji::kJis, {1, 0, 0}, "$\"0!", "82 A0 88 9F", {1, 0, 0}},
    {"JIS invalid pair is two zeros", kanji::kJis, {1, 0, 0}, "\r\n", "00 00", {1, 0, 0}},
    {"JIS NUL lost while shifted",
     kanji::kJis,
     {1, 0, 0},
     std::string("\0$\"", 3),
     "82 A0",
     {1, 0, 0}},
    {"JIS odd byte stays pending", kanji::kJis, {1, 0, 0}, "$", "", {1, 0x24, 0}},
    {"EUC kanji", kanji::kEuc, {}, "\xa4\xa2\xb0\xa1", "82 A0 88 9F"},
    {"EUC ASCII and controls", kanji::kEuc, {}, "a\r\xa0", "(61) (0D) (A0)"},
    {"EUC clears a JIS shift", kanji::kEuc, {1, 0, 0}, "$", "(24)"},
    {"EUC lead before a low byte", kanji::kEuc, {}, "\xa4\rb", "A4 (62)"},
    {"EUC invalid second half", kanji::kEuc, {}, "\xa4\xff", "00 00"},
    {"EUC SS2 katakana", kanji::kEuc, {}, "\x8e\xb1\x8e\xdf \x61", "B1 DF (20) (61)"},
    {"EUC SS2 before ASCII", kanji::kEuc, {}, "\x8e\x61", "8E (61)"},
    {"EUC SS2 before SS2", kanji::kEuc, {}, "\x8e\x8e\xb1", "8E B1"},
    {"EUC SS2 before a kanji", kanji::kEuc, {}, "\x8e\xe0\xa1", "8E E0 9F"},
    {"EUC SS3 character", kanji::kEuc, {}, "\x8f\xa2\xaf\x8f\xed\xe3", "81 AC 81 AC"},
    {"EUC SS3 pending", kanji::kEuc, {}, "\x8f\xa2", "", {0, 0x8F, 0xA2}},
    {"EUC SS3 cut short", kanji::kEuc, {}, "\x8f\xa2\rb", "81 AC (0D) (62)"},
    {"EUC SS3 cut short by SS2", kanji::kEuc, {}, "\x8f\xa2\x8e\xb1", "81 AC B1"},
    {"EUC SS3 alone", kanji::kEuc, {}, "\x8f\r", "8F (0D)"},
};

TEST(Receive, Table) {
    for (const ReceiveCase& c : kReceiveCases) {
        SCOPED_TRACE(c.name);
        kanji::ReceiveState state = c.before;
        screen.clear();
        for (char ch : c.input) {
            const uint8_t b = static_cast<uint8_t>(ch);
            if (!kanji::ReceiveByte(c.code, state, b, WriteToScreen))
                Append(screen, "(" + Hex(b) + ")");
        }
        EXPECT_EQ(screen, c.screen);
        EXPECT_EQ(state.JisShiftIn, c.after.JisShiftIn);
        EXPECT_EQ(state.PendingLead, c.after.PendingLead);
        EXPECT_EQ(state.PendingSecond, c.after.PendingSecond);
    }
}

struct SendCase {
    const char* name;
    uint16_t code;
    uint16_t jisBefore;
    std::string typed;  // Shift-JIS; a lead byte takes the next byte as its trail
    std::string sent;   // as hex
    uint16_t jisAfter;
};

const SendCase kSendCases[] = {
    {"SJIS unchanged", kanji::kSjis, 0,
     "\x82\xa0\xb1"
     "a",
     "82 A0 B1 61", 0},
    {"SJIS invalid trail as typed", kanji::kSjis, 0, "\x82 ", "82 20", 0},
    {"JIS one Kanji-in for a run", kanji::kJis, 0,
     "\x82\xa0\x88\x9f"
     "a",
     "1B 24 42 24 22 30 21 1B 28 4A 61", 0},
    {"JIS Kanji-in already sent", kanji::kJis, 1, "\x88\x9f", "30 21", 1},
    {"JIS katakana closes the shift", kanji::kJis, 1, "\xb1", "1B 28 4A B1", 0},
    {"JIS invalid trail", kanji::kJis, 0, "\x82 ", "1B 24 42 00 00", 1},
    {"EUC kanji", kanji::kEuc, 0, "\x82\xa0\xe0\x40", "A4 A2 DF A1", 0},
    {"EUC invalid trail", kanji::kEuc, 0, "\x82 ", "80 80", 0},
    {"EUC katakana behind SS2", kanji::kEuc, 0, "\xb6\xc5\xa1\xdf", "8E B6 8E C5 8E A1 8E DF", 0},
    {"EUC bytes that are no katakana", kanji::kEuc, 0, "a\r\xa0\xfd", "61 0D A0 FD", 0},
    {"A Kanji-in left open is closed in any code", kanji::kEuc, 1, "a", "1B 28 4A 61", 0},
};

TEST(Send, Table) {
    for (const SendCase& c : kSendCases) {
        SCOPED_TRACE(c.name);
        kanji::SendState state{c.jisBefore};
        uint8_t out[64];
        uint8_t* pos = out;
        int count = 0;
        for (size_t i = 0; i < c.typed.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(c.typed[i]);
            if (kanji::IsSjisLead(b) && i + 1 < c.typed.size()) {
                pos = kanji::SendPair(c.code, state, b, static_cast<uint8_t>(c.typed[++i]), pos,
                                      count);
            } else {
                pos = kanji::SendByte(c.code, state, b, pos, count);
            }
        }
        ASSERT_EQ(pos, out + count);
        std::string sent;
        for (int i = 0; i < count; ++i) Append(sent, Hex(out[i]));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(state.JisKanjiIn, c.jisAfter);
    }
}

TEST(Send, ShiftOutOnlyWhenShiftedIn) {
    uint8_t out[3];
    int count = 0;
    kanji::SendState state{0};
    EXPECT_EQ(kanji::SendShiftOut(state, out, count), out);
    EXPECT_EQ(count, 0);
    state.JisKanjiIn = 1;
    EXPECT_EQ(kanji::SendShiftOut(state, out, count), out + 3);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(state.JisKanjiIn, 0);
}

TEST(KanjiShift, SequencesAndCount) {
    uint8_t out[6];
    int count = 10;
    uint8_t* pos = kanji::PutKanjiOut(kanji::PutKanjiIn(out, count), count);
    EXPECT_EQ(pos, out + 6);
    EXPECT_EQ(count, 16);
    std::string hex;
    for (uint8_t b : out) Append(hex, Hex(b));
    EXPECT_EQ(hex, "1B 24 42 1B 28 4A");
}

}  // namespace
