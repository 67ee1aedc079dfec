// Each Kanji code's codec, both directions, as tables: host bytes to what the screen is given,
// and typed Shift-JIS to the bytes the host is sent.
#include "kanji/codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kanji/sjis.h"
#include "kanji/unicode.h"

namespace {

// Runs the Kanji codec over tables of input and compares readable hex traces with the expected
// ones. Received bytes go through ReceiveByte or ReceiveText, and what these show is appended to
// one global trace, which has to be cleared before a case is run. Sent keys go through the Send
// functions into a local buffer, whose bytes are turned into hex the same way. The shift and
// pending state is mostly checked beside the trace, since an error there would only show in the
// next character.
std::string Hex(uint8_t b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

// The space goes in only between items, so a case that writes nothing leaves an empty trace and
// matches an expected "".
void Append(std::string& hex, const std::string& item) {
    if (!hex.empty()) hex += ' ';
    hex += item;
}

// What the codec writes: bytes as hex, a character held whole as <hex>, or <hex/2> for one of
// two columns and <hex/0> for a mark.
std::string screen;
void WriteToScreen(uint8_t sjis) {
    Append(screen, Hex(sjis));
}
void HoldInCell(uint32_t scalar, int columns) {
    char text[16];
    if (columns == 1) {
        std::snprintf(text, sizeof text, "<%04X>", scalar);
    } else {
        std::snprintf(text, sizeof text, "<%04X/%d>", scalar, columns);
    }
    Append(screen, text);
}
constexpr kanji::ScreenWriter kNarrowHost{WriteToScreen, HoldInCell, false};
constexpr kanji::ScreenWriter kAmbiguousWideHost{WriteToScreen, HoldInCell, true};

// One row: the input is fed byte by byte from the state before, then both the trace and the state
// after must match. A row that leaves out the last member therefore claims that the shift is off
// and nothing is pending.
struct ReceiveCase {
    const char* name;
    uint16_t code;
    // In the order JisShiftIn, PendingLead, PendingSecond: {1, 0x24, 0} is a JIS run with the
    // first byte of a pair waiting, {0, 0x8F, 0xA2} an EUC SS3 character lacking its last byte.
    kanji::ReceiveState before;
    // A std::string so that a row can hold a NUL, which needs the length given explicitly; a plain
    // literal would end at it.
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
    {"JIS odd byte stays pending", kanji::kJis, {1, 0, 0}, "$", "", {1, 0x24, 0}},
    // Inside a run, a byte that is no pair byte stands alone as outside it; a line end also
    // ends the run, and a pair it cuts short shows as one placeholder.
    {"JIS controls, space and 8-bit bytes in a run",
     kanji::kJis,
     {1, 0, 0},
     std::string("\0\b\t\a \x7f\xb1$\"", 9),
     "(00) (08) (09) (07) (20) (7F) (B1) 82 A0",
     {1, 0, 0}},
    {"JIS CR ends the run", kanji::kJis, {1, 0, 0}, "\r$\"", "(0D) (24) (22)"},
    {"JIS LF ends the run", kanji::kJis, {1, 0, 0}, "0!\n0!", "88 9F (0A) (30) (21)"},
    {"JIS pair cut short by a line end",
     kanji::kJis,
     {1, 0, 0},
     "0!0\r\nX",
     "88 9F 3F (0D) (0A) (58)"},
    {"JIS pair cut short by a control, the run goes on",
     kanji::kJis,
     {1, 0, 0},
     "$\b$\"",
     "3F (08) 82 A0",
     {1, 0, 0}},
    {"JIS pair cut short by the end of the run", kanji::kJis, {0, 0x24, 0}, "a", "3F (61)"},
    {"JIS after a switch mid-character", kanji::kJis, {1, 0xA4, 0}, "$\"", "3F 82 A0", {1, 0, 0}},
    {"EUC kanji", kanji::kEuc, {}, "\xa4\xa2\xb0\xa1", "82 A0 88 9F"},
    {"EUC ASCII, controls and bytes of no character",
     kanji::kEuc,
     {},
     "a\r\xa0\xff",
     "(61) (0D) (A0) (FF)"},
    {"EUC clears a JIS shift", kanji::kEuc, {1, 0, 0}, "$", "(24)"},
    // A character cut short shows as one placeholder, and the byte that cut it is read afresh.
    {"EUC lead before a line end", kanji::kEuc, {}, "[\xa4\r\nX]", "(5B) 3F (0D) (0A) (58) (5D)"},
    {"EUC lead before a byte of no character", kanji::kEuc, {}, "\xa4\xff", "3F (FF)"},
    {"EUC lead before SS2", kanji::kEuc, {}, "\xa4\x8e\xb1", "3F B1"},
    {"EUC after a switch mid-character", kanji::kEuc, {1, 0x24, 0}, "\xa4\xa2", "3F 82 A0"},
    {"EUC SS2 katakana", kanji::kEuc, {}, "\x8e\xb1\x8e\xdf \x61", "B1 DF (20) (61)"},
    {"EUC SS2 before ASCII", kanji::kEuc, {}, "\x8e\x61", "3F (61)"},
    {"EUC SS2 before SS2", kanji::kEuc, {}, "\x8e\x8e\xb1", "3F B1"},
    {"EUC SS2 before a kanji", kanji::kEuc, {}, "\x8e\xe0\xa1", "3F E0 9F"},
    {"EUC SS3 character", kanji::kEuc, {}, "\x8f\xa2\xaf\x8f\xed\xe3", "81 AC 81 AC"},
    {"EUC SS3 pending", kanji::kEuc, {}, "\x8f\xa2", "", {0, 0x8F, 0xA2}},
    {"EUC SS3 cut short", kanji::kEuc, {}, "\x8f\xa2\rb", "3F (0D) (62)"},
    {"EUC SS3 cut short by SS2", kanji::kEuc, {}, "\x8f\xa2\x8e\xb1", "3F B1"},
    {"EUC SS3 alone", kanji::kEuc, {}, "\x8f\r", "3F (0D)"},
    // UTF-8: well-formed characters of each length, and characters code page 932 names
    // otherwise or lacks.
    {"UTF-8 one byte", kanji::kUtf8, {}, "a\r", "(61) (0D)"},
    {"UTF-8 two bytes", kanji::kUtf8, {}, "\xc3\xa9\xc3\x9f", "<00E9> <00DF>"},
    {"UTF-8 three bytes", kanji::kUtf8, {}, "\xe3\x81\x82\xe6\xbc\xa2", "82 A0 8A BF"},
    {"UTF-8 half-width katakana", kanji::kUtf8, {}, "\xef\xbd\xb1\xef\xbe\x9f", "B1 DF"},
    {"UTF-8 NEC and IBM extensions", kanji::kUtf8, {}, "\xe3\x88\xb1\xe7\xba\x8a", "87 8A FA 5C"},
    {"UTF-8 emoji is held wide", kanji::kUtf8, {}, "\xf0\x9f\x99\x82", "<1F642/2>"},
    {"UTF-8 CJK Extension B is held wide", kanji::kUtf8, {}, "\xf0\xa0\x80\x80", "<20000/2>"},
    {"UTF-8 Hangul is held wide", kanji::kUtf8, {}, "\xea\xb0\x80", "<AC00/2>"},
    {"UTF-8 narrow beyond the BMP", kanji::kUtf8, {}, "\xf0\x9d\x90\x80", "<1D400>"},
    {"UTF-8 zero-width marks join",
     kanji::kUtf8,
     {},
     "e\xcc\x81\xe2\x80\x8d",
     "(65) <0301/0> <200D/0>"},
    {"UTF-8 direction marks show nothing", kanji::kUtf8, {}, "\xe2\x80\xae\xe2\x81\xa6", ""},
    {"UTF-8 yen sign and overline", kanji::kUtf8, {}, "\xc2\xa5\xe2\x80\xbe", "5C 7E"},
    {"UTF-8 C1 controls are not shown", kanji::kUtf8, {}, "\xc2\x80\xc2\x9b[\xc2\x9f", "(5B)"},
    {"UTF-8 clears a JIS shift", kanji::kUtf8, {1, 0, 0}, "$", "(24)"},
    {"UTF-8 a begun character waits", kanji::kUtf8, {}, "\xf0\x9f\x98", "", {0, 0xF0, 0}},
    // Malformed input: one placeholder per maximal bad subpart, and the byte that ends a
    // subpart is read afresh.
    {"UTF-8 stray continuation bytes",
     kanji::kUtf8,
     {},
     "\x80\xbf"
     "a",
     "3F 3F (61)"},
    {"UTF-8 bytes that begin nothing", kanji::kUtf8, {}, "\xc0\xc1\xf5\xff", "3F 3F 3F 3F"},
    {"UTF-8 truncated before ASCII", kanji::kUtf8, {}, "\xe3\x81\r", "3F (0D)"},
    {"UTF-8 truncated before a lead", kanji::kUtf8, {}, "\xf0\x9f\x98\xe3\x81\x82", "3F 82 A0"},
    {"UTF-8 truncated before ESC's byte", kanji::kUtf8, {}, "\xc2\x1b", "3F (1B)"},
    {"UTF-8 overlong forms",
     kanji::kUtf8,
     {},
     "\xc0\xaf\xe0\x80\xaf\xf0\x8f\xbf\xbf",
     "3F 3F 3F 3F 3F 3F 3F 3F 3F"},
    {"UTF-8 surrogates", kanji::kUtf8, {}, "\xed\xa0\x80\xed\xbf\xbf", "3F 3F 3F 3F 3F 3F"},
    {"UTF-8 above U+10FFFF", kanji::kUtf8, {}, "\xf4\x90\x80\x80\xf7\xbf", "3F 3F 3F 3F 3F 3F"},
    {"UTF-8 Unicode's example of maximal subparts",
     kanji::kUtf8,
     {},
     "a\xf1\x80\x80\xe1\x80\xc2"
     "b\x80"
     "c\x80\xbf"
     "d",
     "(61) 3F 3F 3F (62) 3F (63) 3F 3F (64)"},
    {"UTF-8 after a switch mid-character", kanji::kUtf8, {1, 0x24, 0}, "a", "3F (61)"},
};

TEST(Receive, Table) {
    for (const ReceiveCase& c : kReceiveCases) {
        SCOPED_TRACE(c.name);
        // A copy that lives through the whole input, so a lead byte seen in one call is completed
        // in a later one.
        kanji::ReceiveState state = c.before;
        screen.clear();
        for (char ch : c.input) {
            const uint8_t b = static_cast<uint8_t>(ch);
            // A false result means the codec wrote nothing for this byte itself and leaves it to
            // the caller. It may still have written a placeholder first: EUC A4 then 0D gives 3F
            // and then (0D), in that order.
            if (!kanji::ReceiveByte(c.code, state, b, kNarrowHost))
                Append(screen, "(" + Hex(b) + ")");
        }
        // The trace alone would miss a lead byte still waiting at the end: JIS shifted "$" writes
        // nothing and is told from a lost byte only by PendingLead being 0x24.
        EXPECT_EQ(screen, c.screen);
        EXPECT_EQ(state.JisShiftIn, c.after.JisShiftIn);
        EXPECT_EQ(state.PendingLead, c.after.PendingLead);
        EXPECT_EQ(state.PendingSecond, c.after.PendingSecond);
    }
}

// Without the parentheses around bytes handed back: what reaches the screen in the end.
std::string Shown(std::string hex) {
    // Only the parentheses go. The angle brackets stay, so a held character must still match as
    // held.
    std::erase(hex, '(');
    std::erase(hex, ')');
    return hex;
}

// The same cases as the interpreter's runs take them: ReceiveText wherever no character is
// pending, and ReceiveByte for each byte it leaves (a byte handed back is written as it is).
TEST(ReceiveText, WritesWhatReceiveByteWrites) {
    for (const ReceiveCase& c : kReceiveCases) {
        SCOPED_TRACE(c.name);
        kanji::ReceiveState state = c.before;
        screen.clear();
        const auto* text = reinterpret_cast<const uint8_t*>(c.input.data());
        for (size_t i = 0; i < c.input.size();) {
            uint8_t out[64];
            const kanji::TextRun run =
                state.PendingLead ? kanji::TextRun{0, 0, 0, 0}
                                  : kanji::ReceiveText(c.code, state, text + i, c.input.size() - i,
                                                       out, sizeof out, false);
            for (size_t k = 0; k < run.written; ++k) WriteToScreen(out[k]);
            if (run.held) HoldInCell(run.held, run.heldColumns);
            i += run.taken;
            if (run.taken == 0) {
                if (!kanji::ReceiveByte(c.code, state, text[i], kNarrowHost))
                    WriteToScreen(text[i]);
                ++i;
            }
        }
        EXPECT_EQ(screen, Shown(c.screen));
        EXPECT_EQ(state.JisShiftIn, c.after.JisShiftIn);
        EXPECT_EQ(state.PendingLead, c.after.PendingLead);
        EXPECT_EQ(state.PendingSecond, c.after.PendingSecond);
    }
}

// Every BMP character from UTF-8, one by one and all in one text, for hosts that count East
// Asian Ambiguous characters narrow and wide: the runs show what ReceiveByte shows.
TEST(ReceiveText, EveryBmpCharacterAsReceiveByteShowsIt) {
    std::string text;
    for (uint32_t c = 0x20; c < 0x10000; ++c) {
        if (c >= 0x80 && (c < 0xD800 || c > 0xDFFF)) {
            uint8_t bytes[kanji::kUtf8Max];
            int count = 0;
            kanji::StoreUtf8(bytes, count, c);
            text.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(count));
        } else if (c < 0x7F) {
            text += static_cast<char>(c);
        }
    }
    for (const kanji::ScreenWriter* host : {&kNarrowHost, &kAmbiguousWideHost}) {
        SCOPED_TRACE(host->ambiguousWide ? "wide" : "narrow");
        kanji::ReceiveState state{};
        screen.clear();
        for (char ch : text) {
            if (!kanji::ReceiveByte(kanji::kUtf8, state, static_cast<uint8_t>(ch), *host))
                WriteToScreen(static_cast<uint8_t>(ch));
        }
        const std::string bytePath = screen;
        screen.clear();
        const auto* p = reinterpret_cast<const uint8_t*>(text.data());
        for (size_t i = 0; i < text.size();) {
            uint8_t out[256];
            const kanji::TextRun run = kanji::ReceiveText(
                kanji::kUtf8, state, p + i, text.size() - i, out, sizeof out, host->ambiguousWide);
            ASSERT_GT(run.taken, 0u) << "at " << i;
            for (size_t k = 0; k < run.written; ++k) WriteToScreen(out[k]);
            if (run.held) HoldInCell(run.held, run.heldColumns);
            i += run.taken;
        }
        EXPECT_TRUE(screen == bytePath)
            << "written as hex, " << screen.size() << " characters by the runs, " << bytePath.size()
            << " byte by byte";
    }
}

// Where a run stops: before a control byte, before a character it would have to take apart
// or that the text ends inside, after a character held in a cell, and when out has no room
// for the next character.
TEST(ReceiveText, StopsWhereTheBytePathMustGoOn) {
    const struct {
        const char* name;
        uint16_t code;
        uint16_t jisShiftIn;
        std::string input;
        size_t room;
        size_t taken;
        std::string written;  // as hex
        uint32_t held;
    } cases[] = {
        {"SJIS before a control", kanji::kSjis, 0, "\x82\xa0z\r\x82\xa0", 64, 3, "82 A0 7A", 0},
        {"SJIS out full", kanji::kSjis, 0, "abcdef", 4, 4, "61 62 63 64", 0},
        {"EUC lead at the end", kanji::kEuc, 0, "\xa4\xa2\xa4", 64, 2, "82 A0", 0},
        {"EUC character cut short", kanji::kEuc, 0,
         "a\xa4"
         "b",
         64, 1, "61", 0},
        {"EUC SS3 at the end", kanji::kEuc, 0, "\x8f\xa2\xaf\x8f\xa2", 64, 3, "81 AC", 0},
        {"EUC room for one character", kanji::kEuc, 0, "\xa4\xa2\xa4\xa2", 3, 2, "82 A0", 0},
        {"JIS unshifted takes every text byte", kanji::kJis, 0, "$\"\xa4 ", 64, 4, "24 22 A4 20",
         0},
        {"JIS shifted pair cut short", kanji::kJis, 1, "$\"0 ", 64, 2, "82 A0", 0},
        {"JIS shifted before a line end", kanji::kJis, 1, "$\" \x7f\r$\"", 64, 4, "82 A0 20 7F", 0},
        {"UTF-8 held character ends the run", kanji::kUtf8, 0, "\xe3\x81\x82\xce\xb1x", 64, 5,
         "82 A0", 0x03B1},
        {"UTF-8 character the text ends inside", kanji::kUtf8, 0, "a\xe6\xbc", 64, 1, "61", 0},
        {"UTF-8 ill-formed character", kanji::kUtf8, 0, "a\xed\xa0\x80", 64, 1, "61", 0},
        {"UTF-8 before ESC", kanji::kUtf8, 0, "\xe6\xbc\xa2\x1b[m", 64, 3, "8A BF", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kanji::ReceiveState state{c.jisShiftIn, 0, 0};
        uint8_t out[64];
        const kanji::TextRun run =
            kanji::ReceiveText(c.code, state, reinterpret_cast<const uint8_t*>(c.input.data()),
                               c.input.size(), out, c.room, false);
        EXPECT_EQ(run.taken, c.taken);
        screen.clear();
        for (size_t k = 0; k < run.written; ++k) WriteToScreen(out[k]);
        EXPECT_EQ(screen, c.written);
        EXPECT_EQ(run.held, c.held);
    }
}

// UTF-8 characters take the columns the host counts: glibc's wcwidth, where the East Asian
// Ambiguous ones are narrow and held in one cell, or two with AmbiguousWide, as code page 932
// writes them.
TEST(Receive, Utf8ColumnsAsTheHostCounts) {
    // The same input with its trace on each host. Greek alpha is <03B1> or 83 BF. The wave dash
    // U+301C is 81 60 on both, since it is wide in either count, and U+00E9 is held on both,
    // having no code in code page 932.
    const struct {
        const char* name;
        std::string input;
        std::string narrow, wide;
    } cases[] = {
        {"Section sign and Greek", "\xc2\xa7\xce\xb1", "<00A7> <03B1>", "81 98 83 BF"},
        {"Arrow, circle, square, circled digit", "\xe2\x86\x92\xe2\x97\x8b\xe2\x96\xa0\xe2\x91\xa0",
         "<2192> <25CB> <25A0> <2460>", "81 A8 81 9B 81 A1 87 40"},
        {"Cyrillic and box drawing", "\xd0\x96\xe2\x94\x80\xe2\x94\xbc", "<0416> <2500> <253C>",
         "84 47 84 9F 84 A9"},
        {"Kanji and full-width forms stay wide", "\xe6\xbc\xa2\xef\xbc\xa1", "8A BF 82 60",
         "8A BF 82 60"},
        {"Narrow outside code page 932", "\xc3\xa9\xc2\xa1", "<00E9> <00A1>", "<00E9> <00A1>"},
        {"JIS X 0208 names of symbols",
         "\xe2\x80\x95\xe3\x80\x9c\xe2\x80\x96\xe2\x88\x92\xc2\xa2\xc2\xa3\xc2\xac",
         "<2015> 81 60 <2016> <2212> <00A2> <00A3> <00AC>",
         "81 5C 81 60 81 61 81 7C 81 91 81 92 81 CA"},
        {"Code page 932 names of them",
         "\xe2\x80\x94\xef\xbd\x9e\xe2\x88\xa5\xef\xbc\x8d\xef\xbf\xa0\xef\xbf\xa1\xef\xbf\xa2"
         "\xef\xbc\xbc",
         "<2014> 81 60 <2225> 81 7C 81 91 81 92 81 CA 81 5F",
         "81 5C 81 60 81 61 81 7C 81 91 81 92 81 CA 81 5F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const kanji::ScreenWriter* host : {&kNarrowHost, &kAmbiguousWideHost}) {
            // A fresh state for each host, so that nothing left by the first pass can affect the
            // second.
            kanji::ReceiveState state{};
            screen.clear();
            for (char ch : c.input)
                EXPECT_TRUE(
                    kanji::ReceiveByte(kanji::kUtf8, state, static_cast<uint8_t>(ch), *host));
            EXPECT_EQ(screen, host->ambiguousWide ? c.wide : c.narrow);
        }
    }
}

// One row of typed bytes. The two JIS members are the shift flag before and after: 1 means that a
// Kanji-in has been sent and not yet closed.
struct SendCase {
    const char* name;
    uint16_t code;
    uint16_t jisBefore;
    std::string typed;  // Shift-JIS; a lead byte takes the next byte as its trail
    std::string sent;   // as hex
    uint16_t jisAfter;
};

// In the first JIS row 1B 24 42 opens the run, 24 22 and 30 21 follow without a second one, and 1B
// 28 4A closes it before 61. EUC sets the high bits of the JIS code: E0 40 is JIS 5F21, sent as DF
// A1. A pair with an invalid trail is sent as typed in SJIS, as 00 00 in JIS, as 80 80 in EUC and
// as U+FFFD, EF BF BD, in UTF-8.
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
    {"UTF-8 kanji and ASCII", kanji::kUtf8, 0,
     "\x82\xa0\x88\x9f"
     "a\r",
     "E3 81 82 E4 BA 9C 61 0D", 0},
    {"UTF-8 half-width katakana", kanji::kUtf8, 0, "\xb1\xdf", "EF BD B1 EF BE 9F", 0},
    {"UTF-8 code page 932's own names", kanji::kUtf8, 0, "\x81\x5f\x81\x60\x87\x40\x5c",
     "EF BC BC EF BD 9E E2 91 A0 5C", 0},
    {"UTF-8 what is no character", kanji::kUtf8, 0, "\x82 \x80", "EF BF BD EF BF BD", 0},
    {"UTF-8 NUL and controls as they are", kanji::kUtf8, 0, std::string("\0\x1b\x7f\t", 4),
     "00 1B 7F 09", 0},
    {"UTF-8 closes a Kanji-in left open", kanji::kUtf8, 1, "a", "1B 28 4A 61", 0},
};

TEST(Send, Table) {
    for (const SendCase& c : kSendCases) {
        SCOPED_TRACE(c.name);
        kanji::SendState state{c.jisBefore};
        uint8_t out[64];
        uint8_t* pos = out;
        // Each send call is given the position returned by the last one and adds its bytes to
        // count, so the two have to advance together.
        int count = 0;
        for (size_t i = 0; i < c.typed.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(c.typed[i]);
            // A lead byte at the very end has no trail to pair with and goes out as a single byte.
            if (kanji::IsSjisLead(b) && i + 1 < c.typed.size()) {
                // The increment inside the call consumes the trail, so a trail whose value is also
                // a lead is not taken for the start of another pair.
                pos = kanji::SendPair(c.code, state, b, static_cast<uint8_t>(c.typed[++i]), pos,
                                      count);
            } else {
                pos = kanji::SendByte(c.code, state, b, pos, count);
            }
        }
        // An ASSERT because count decides how much of out is read below; if it disagreed with the
        // position, the hex would show bytes never written or miss some.
        ASSERT_EQ(pos, out + count);
        std::string sent;
        for (int i = 0; i < count; ++i) Append(sent, Hex(out[i]));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(state.JisKanjiIn, c.jisAfter);
    }
}

// A character the keyboard has no Shift-JIS for reaches a UTF-8 host whole; the other codes
// have no form for it.
TEST(Send, ScalarOnlyInUtf8) {
    // An empty expected text means that nothing is sent: count stays 0 and the returned position
    // is still the start of out.
    const struct {
        uint16_t code;
        uint32_t scalar;
        const char* sent;
    } cases[] = {
        {kanji::kUtf8, 0x1F600, "F0 9F 98 80"},
        {kanji::kUtf8, 0x20B9F, "F0 A0 AE 9F"},
        {kanji::kUtf8, 0xE9, "C3 A9"},
        {kanji::kUtf8, 0xAC00, "EA B0 80"},
        {kanji::kSjis, 0x1F600, ""},
        {kanji::kJis, 0x1F600, ""},
        {kanji::kEuc, 0x1F600, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        // Starts with a Kanji-in open and expects it open afterwards even in UTF-8. SendScalar
        // does not close it, whereas SendByte in the table above does.
        kanji::SendState state{1};
        uint8_t out[8];
        int count = 0;
        const uint8_t* end = kanji::SendScalar(c.code, state, c.scalar, out, count);
        EXPECT_EQ(end, out + count);
        std::string sent;
        for (int i = 0; i < count; ++i) Append(sent, Hex(out[i]));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(state.JisKanjiIn, 1);
    }
}

// The JIS symbols whose code page 932 forms read back in Unicode as other characters, typed
// with the character beside their code page 932 form: UTF-8 sends what was typed, the other
// codes the code page 932 form as they send it for any key.
TEST(Send, TypedCharacterCodePage932TakesForAnother) {
    // The length of sjis picks the function, one byte for SendByte and two for SendPair. Without
    // the typed character 81 60 goes to a UTF-8 host as U+FF5E, EF BD 9E, as the send table shows;
    // with 0x301C beside it, E3 80 9C is sent.
    struct Row {
        const char* name;
        std::string sjis;
        uint32_t typed;
        // Indexed directly by the code's value below, so the order of the entries has to follow
        // the values of the kanji constants.
        const char* sent[4];  // SJIS, JIS, EUC, UTF-8
    };
    const Row rows[] = {
        {"yen sign", "\x5c", 0xA5, {"5C", "5C", "5C", "C2 A5"}},
        {"overline", "\x7e", 0x203E, {"7E", "7E", "7E", "E2 80 BE"}},
        {"wave dash", "\x81\x60", 0x301C, {"81 60", "1B 24 42 21 41", "A1 C1", "E3 80 9C"}},
        {"double vertical line",
         "\x81\x61",
         0x2016,
         {"81 61", "1B 24 42 21 42", "A1 C2", "E2 80 96"}},
        {"minus sign", "\x81\x7c", 0x2212, {"81 7C", "1B 24 42 21 5D", "A1 DD", "E2 88 92"}},
        {"cent sign", "\x81\x91", 0xA2, {"81 91", "1B 24 42 21 71", "A1 F1", "C2 A2"}},
        {"pound sign", "\x81\x92", 0xA3, {"81 92", "1B 24 42 21 72", "A1 F2", "C2 A3"}},
        {"not sign", "\x81\xca", 0xAC, {"81 CA", "1B 24 42 22 4C", "A2 CC", "C2 AC"}},
    };
    for (const Row& row : rows) {
        for (uint16_t code : {kanji::kSjis, kanji::kJis, kanji::kEuc, kanji::kUtf8}) {
            SCOPED_TRACE(std::string(row.name) + " in code " + std::to_string(code));
            // A new state for every code, so each double-byte JIS entry begins with its own
            // Kanji-in. None ends with a Kanji-out, as no further key is sent to close the run.
            kanji::SendState state{0};
            uint8_t out[8];
            int count = 0;
            const auto first = static_cast<uint8_t>(row.sjis[0]);
            uint8_t* pos =
                row.sjis.size() == 2
                    ? kanji::SendPair(code, state, first, static_cast<uint8_t>(row.sjis[1]), out,
                                      count, row.typed)
                    : kanji::SendByte(code, state, first, out, count, row.typed);
            ASSERT_EQ(pos, out + count);
            std::string sent;
            for (int i = 0; i < count; ++i) Append(sent, Hex(out[i]));
            EXPECT_EQ(sent, row.sent[code]);
        }
    }
}

// With the shift closed, the call must leave both position and count alone. With it open, it sends
// three bytes and clears the flag, so by the first half a second call would send nothing.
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

// The inner call's return value is where the outer one writes, so the two sequences lie back to
// back in six bytes. The count starts at 10 to show that it is added to and not set: 10 + 3 + 3 is
// 16.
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
