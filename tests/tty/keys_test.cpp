// Host byte sequences, as xterm and tmux send them, and the PC keystrokes they give.
#include "tty/keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tty {
// It stands in namespace tty because GoogleTest looks for PrintTo in the namespace of the type it
// prints.
void PrintTo(const Keystroke& k, std::ostream* os) {
    *os << std::hex << "{key " << k.key << ", flags " << int{k.flags} << ", scalar " << k.scalar
        << "}";
}
}  // namespace tty

namespace {

using tty::KeyDecoder;
using tty::Keystroke;
using tty::kUnicodeKey;
constexpr uint16_t kPasteStart = tty::kPasteStartKey;
constexpr uint16_t kPasteEnd = tty::kPasteEndKey;

// One decoding run. How the bytes are split into reads is part of the input: ESC and x in one read
// are Alt+x, but ESC at the end of one read and x in the next are Esc and then x.
struct Case {
    const char* name;
    std::vector<std::string> reads;  // one Feed call each
    bool flush;                      // the Esc timeout passes after the last read
    // Key, flags and, where given, scalar. The key has the scan code in its high byte and the
    // character in its low byte, as the PC BIOS returns it: 1E61h is scan code 1Eh with 'a'. A
    // scalar left out is 0.
    std::vector<Keystroke> keys;
};

// Feeds the reads in order to one decoder, which appends to out, so keys from earlier reads stay
// in front. The Pending checks make each case also state whether the decoder is waiting for the
// Esc timeout.
std::vector<Keystroke> Decode(const Case& c, KeyDecoder& decoder) {
    std::vector<Keystroke> out;
    for (const std::string& r : c.reads) {
        decoder.Feed(reinterpret_cast<const uint8_t*>(r.data()), r.size(), out);
    }
    if (c.flush) {
        // A timeout makes sense just when the decoder holds something back, as after a lone ESC or
        // ESC [.
        EXPECT_TRUE(decoder.Pending());
        decoder.Flush(out);
    }
    // Holds for runs without a flush too: their last read must leave nothing that waits for the
    // timeout.
    EXPECT_FALSE(decoder.Pending());
    return out;
}

constexpr uint8_t kCtrl = tty::kCtrl;
constexpr uint8_t kAlt = tty::kAlt;
// The host's sequences do not tell the two Shift keys apart; the cases expect Shift as the left
// one.
constexpr uint8_t kShift = tty::kShiftLeft;

const Case kCases[] = {
    {"Alt+a",
     {"\x1b"
      "a"},
     false,
     {{0x1E00, kAlt}}},
    {"Alt+z", {"\x1bz"}, false, {{0x2C00, kAlt}}},
    {"Alt+Z is Alt+z with Shift", {"\x1bZ"}, false, {{0x2C00, kAlt | kShift}}},
    {"arrows, xterm",
     {"\x1b[A\x1b[B\x1b[D\x1b[C"},
     false,
     {{0x48E0, 0}, {0x50E0, 0}, {0x4BE0, 0}, {0x4DE0, 0}}},
    {"arrows, application mode",
     {"\x1bOA\x1bOB\x1bOD\x1bOC"},
     false,
     {{0x48E0, 0}, {0x50E0, 0}, {0x4BE0, 0}, {0x4DE0, 0}}},
    {"Ctrl+Up and Alt+Left, xterm modifiers",
     {"\x1b[1;5A\x1b[1;3D"},
     false,
     {{0x8DE0, kCtrl}, {0x9B00, kAlt}}},
    {"Shift+Right keeps its scan code", {"\x1b[1;2C"}, false, {{0x4DE0, kShift}}},
    {"PgUp, PgDn, Ins, Del",
     {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~"},
     false,
     {{0x49E0, 0}, {0x51E0, 0}, {0x52E0, 0}, {0x53E0, 0}}},
    {"Ctrl+Del", {"\x1b[3;5~"}, false, {{0x93E0, kCtrl}}},
    {"Home in four forms",
     {"\x1b[H\x1bOH\x1b[1~\x1b[7~"},
     false,
     {{0x47E0, 0}, {0x47E0, 0}, {0x47E0, 0}, {0x47E0, 0}}},
    {"End in four forms",
     {"\x1b[F\x1bOF\x1b[4~\x1b[8~"},
     false,
     {{0x4FE0, 0}, {0x4FE0, 0}, {0x4FE0, 0}, {0x4FE0, 0}}},
    {"F1 as SS3 and as CSI 11~", {"\x1bOP\x1b[11~"}, false, {{0x3B00, 0}, {0x3B00, 0}}},
    {"F4, F5, F10, F11, F12",
     {"\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~"},
     false,
     {{0x3E00, 0}, {0x3F00, 0}, {0x4400, 0}, {0x8500, 0}, {0x8600, 0}}},
    {"Ctrl+F1 and Shift+F5", {"\x1b[1;5P\x1b[15;2~"}, false, {{0x5E00, kCtrl}, {0x5800, kShift}}},
    // xterm's modifier parameter is 1 + Shift 1, Alt 2, Ctrl 4 (Meta 8, taken as Alt): the key
    // takes the scan code of Alt, else Ctrl, else Shift, and every modifier goes in the flags.
    {"Left with each modifier parameter, 2 to 9",
     {"\x1b[1;2D\x1b[1;3D\x1b[1;4D\x1b[1;5D\x1b[1;6D\x1b[1;7D\x1b[1;8D\x1b[1;9D"},
     false,
     {{0x4BE0, kShift},
      {0x9B00, kAlt},
      {0x9B00, kAlt | kShift},
      {0x73E0, kCtrl},
      {0x73E0, kCtrl | kShift},
      {0x9B00, kAlt | kCtrl},
      {0x9B00, kAlt | kCtrl | kShift},
      {0x9B00, kAlt}}},
    {"Shift+Up, Ctrl+Shift+Home, Alt+PgDn, Ctrl+Ins",
     {"\x1b[1;2A\x1b[1;6H\x1b[6;3~\x1b[2;5~"},
     false,
     {{0x48E0, kShift}, {0x77E0, kCtrl | kShift}, {0xA100, kAlt}, {0x92E0, kCtrl}}},
    {"Shift+F11, Ctrl+F12, Alt+Shift+F3, Ctrl+Alt+F10",
     {"\x1b[23;2~\x1b[24;5~\x1b[1;4R\x1b[21;7~"},
     false,
     {{0x8700, kShift}, {0x8A00, kCtrl}, {0x6A00, kAlt | kShift}, {0x7100, kAlt | kCtrl}}},
    {"modified F1 in the old SS3 form",
     {"\x1bO2P\x1bO5S"},
     false,
     {{0x5400, kShift}, {0x6100, kCtrl}}},
    {"Shift+Tab", {"\x1b[Z"}, false, {{0x0F00, kShift}}},
    {"the keypad in application mode: 0, 9, ., /, *, -, +, Enter",
     {"\x1bOp\x1bOy\x1bOn\x1bOo\x1bOj\x1bOm\x1bOk\x1bOM"},
     false,
     {{0x5230, 0},
      {0x4939, 0},
      {0x532E, 0},
      {0xE02F, 0},
      {0x372A, 0},
      {0x4A2D, 0},
      {0x4E2B, 0},
      {0xE00D, 0}}},
    {"Ctrl+A", {"\x01"}, false, {{0x1E01, kCtrl}}},
    {"Ctrl+Space is NUL", {std::string(1, '\0')}, false, {{0x3920, kCtrl}}},
    {"Enter is CR; LF is Ctrl+J", {"\r\n"}, false, {{0x1C0D, 0}, {0x240A, kCtrl}}},
    {"Tab, Backspace as DEL and BS", {"\t\x7f\b"}, false, {{0x0F09, 0}, {0x0E08, 0}, {0x0E08, 0}}},
    {"printable ASCII",
     {"a A1 ~"},
     false,
     {{0x1E61, 0}, {0x3920, 0}, {0x1E41, kShift}, {0x0231, 0}, {0x3920, 0}, {0x297E, kShift}}},
    {"Esc alone after the timeout", {"\x1b"}, true, {{0x011B, 0}}},
    {"Alt+1, Alt+0, Alt+-, Alt+= have scan codes of their own",
     {"\x1b"
      "1\x1b"
      "0\x1b-\x1b="},
     false,
     {{0x7800, kAlt}, {0x8100, kAlt}, {0x8200, kAlt}, {0x8300, kAlt}}},
    {"Alt with punctuation: the key's own scan code",
     {"\x1b,\x1b.\x1b/\x1b;\x1b'\x1b`\x1b\\\x1b]"},
     false,
     {{0x3300, kAlt},
      {0x3400, kAlt},
      {0x3500, kAlt},
      {0x2700, kAlt},
      {0x2800, kAlt},
      {0x2900, kAlt},
      {0x2B00, kAlt},
      {0x1B00, kAlt}}},
    {"Alt with shifted keys is Alt with the key and Shift",
     {"\x1b!\x1b<\x1b:"},
     false,
     {{0x7800, kAlt | kShift}, {0x3300, kAlt | kShift}, {0x2700, kAlt | kShift}}},
    {"Alt+Enter, Alt+Backspace (DEL and BS), Alt+Tab, Alt+Space",
     {"\x1b\r\x1b\x7f\x1b\b\x1b\t\x1b "},
     false,
     {{0x1C00, kAlt}, {0x0E00, kAlt}, {0x0E00, kAlt}, {0xA500, kAlt}, {0x3900, kAlt}}},
    {"Esc then a control key: both keys", {"\x1b\x01"}, false, {{0x011B, 0}, {0x1E01, kCtrl}}},
    {"Alt+[ after the timeout", {"\x1b["}, true, {{0x1A00, kAlt}}},
    {"Esc twice", {"\x1b\x1b"}, true, {{0x011B, 0}, {0x011B, 0}}},
    {"Alt+Shift+O after the timeout", {"\x1bO"}, true, {{0x1800, kAlt | kShift}}},
    {"Japanese character: lead, then trail", {"漢"}, false, {{0x008A, 0}, {0x00BF, 0}}},
    {"half-width katakana: one key", {"ｱ"}, false, {{0x00B1, 0}}},
    {"Up split after ESC", {"\x1b", "[A"}, false, {{0x48E0, 0}}},
    // A terminal writes Alt+key in one go: an ESC that ends a read is the Esc key.
    {"Esc, then a letter in the next read: two keys",
     {"\x1b", "x"},
     false,
     {{0x011B, 0}, {0x2D78, 0}}},
    {"Esc, then :q! in the next read",
     {"\x1b", ":q!"},
     false,
     {{0x011B, 0}, {0x273A, kShift}, {0x1071, 0}, {0x0221, kShift}}},
    {"Esc alone, then Alt+x", {"\x1b", "\x1bx"}, false, {{0x011B, 0}, {0x2D00, kAlt}}},
    {"Esc, then [ or O alone in the next read: two keys each",
     {"\x1b", "O", "\x1b", "["},
     false,
     {{0x011B, 0}, {0x184F, kShift}, {0x011B, 0}, {0x1A5B, 0}}},
    {"Ctrl+Up split inside the numbers", {"\x1b[1;", "5A"}, false, {{0x8DE0, kCtrl}}},
    {"UTF-8 split inside the character",
     {"x\xe6\xbc", "\xa2y"},
     false,
     {{0x2D78, 0}, {0x008A, 0}, {0x00BF, 0}, {0x1579, 0}}},
    {"unknown sequences are dropped whole",
     {"\x1b[?1;2c\x1b[201~\x1b[99x\x1bOz"
      "b"},
     false,
     {{0x3062, 0}}},
    {"no Shift-JIS form: one key with the character",
     {"\xf0\x9f\x98\x80\xf0\xa0\xae\x9f\xc3\xa9"
      "c"},
     false,
     {{kUnicodeKey, 0, 0x1F600}, {kUnicodeKey, 0, 0x20B9F}, {kUnicodeKey, 0, 0xE9}, {0x2E63, 0}}},
    // Code page 932 takes these for other characters (5Ch is also the backslash, 8160h reads
    // back as U+FF5E): the first key carries the character typed. The forms it reads back
    // as, and the backslash, carry nothing.
    {"a character code page 932 takes for another: its first key carries it",
     {"¥‾〜‖−¢£¬"},
     false,
     {{0x005C, 0, 0xA5},
      {0x007E, 0, 0x203E},
      {0x0081, 0, 0x301C},
      {0x0060, 0},
      {0x0081, 0, 0x2016},
      {0x0061, 0},
      {0x0081, 0, 0x2212},
      {0x007C, 0},
      {0x0081, 0, 0xA2},
      {0x0091, 0},
      {0x0081, 0, 0xA3},
      {0x0092, 0},
      {0x0081, 0, 0xAC},
      {0x00CA, 0}}},
    {"code page 932's own forms carry nothing",
     {"～∥－￠￡￢\\"},
     false,
     {{0x0081, 0},
      {0x0060, 0},
      {0x0081, 0},
      {0x0061, 0},
      {0x0081, 0},
      {0x007C, 0},
      {0x0081, 0},
      {0x0091, 0},
      {0x0081, 0},
      {0x0092, 0},
      {0x0081, 0},
      {0x00CA, 0},
      {0x2B5C, 0}}},
    {"overlong forms, surrogates and C1 controls: dropped",
     {"\xe0\x80\xaf\xed\xa0\x80\xc2\x85"
      "c"},
     false,
     {{0x2E63, 0}}},
    {"stray UTF-8 bytes: dropped",
     {"\x80\xff"
      "d"},
     false,
     {{0x2064, 0}}},
};

// Bracketed paste: ESC [ 200 ~ text ESC [ 201 ~.
const Case kPasteCases[] = {
    {"Esc and j pasted stay two keys",
     {"\x1b[200~\x1bj\x1b[201~"},
     false,
     {{kPasteStart, 0}, {0x011B, 0}, {0x246A, 0}, {kPasteEnd, 0}}},
    {"an escape sequence pasted is text",
     {"\x1b[200~\x1b[A\x1b[201~"},
     false,
     {{kPasteStart, 0}, {0x011B, 0}, {0x1A5B, 0}, {0x1E41, kShift}, {kPasteEnd, 0}}},
    {"markers split over reads, text like the end marker, Alt+b after the paste",
     {"\x1b[20", "0~a\x1b[20", "1x\x1b", "[201~",
      "\x1b"
      "b"},
     false,
     {{kPasteStart, 0},
      {0x1E61, 0},
      {0x011B, 0},
      {0x1A5B, 0},
      {0x0332, 0},
      {0x0B30, 0},
      {0x0231, 0},
      {0x2D78, 0},
      {kPasteEnd, 0},
      {0x3000, kAlt}}},
    {"Esc twice at the end of a paste",
     {"\x1b[200~\x1b\x1b[201~"},
     false,
     {{kPasteStart, 0}, {0x011B, 0}, {kPasteEnd, 0}}},
    {"UTF-8 and Enter in a paste",
     {"\x1b[200~漢\r\x1b[201~"},
     false,
     {{kPasteStart, 0}, {0x008A, 0}, {0x00BF, 0}, {0x1C0D, 0}, {kPasteEnd, 0}}},
    {"a start marker inside a paste is text",
     {"\x1b[200~\x1b[200~\x1b[201~"},
     false,
     {{kPasteStart, 0},
      {0x011B, 0},
      {0x1A5B, 0},
      {0x0332, 0},
      {0x0B30, 0},
      {0x0B30, 0},
      {0x297E, kShift},
      {kPasteEnd, 0}}},
    {"a character split in a paste waits for its next byte, whatever the gap",
     {"\x1b[200~\xe6\xbc"},
     false,
     {{kPasteStart, 0}}},
    {"a pasted ESC waits for the next byte, whatever the gap",
     {"\x1b[200~x\x1b"},
     false,
     {{kPasteStart, 0}, {0x2D78, 0}}},
};

// A mouse report as the decoder gives it.
Keystroke Mouse(uint8_t code, bool release, uint16_t column, uint16_t row) {
    return Keystroke{tty::kMouseKey, 0, tty::PackMouseEvent({code, release, column, row})};
}

// The user's terminal reports in the SGR form, which Mivo asks for, or in the old one; a report
// that is malformed in any part is dropped whole, and the keys around it stay.
const Case kMouseCases[] = {
    {"SGR: press and release of the left button",
     {"\x1b[<0;12;5M\x1b[<0;12;5m"},
     false,
     {Mouse(0, false, 12, 5), Mouse(0, true, 12, 5)}},
    {"SGR: the wheel, a drag with Ctrl, motion without a button, far positions",
     {"\x1b[<64;1;1M\x1b[<65;300;2000M\x1b[<48;7;8M\x1b[<35;80;24M"},
     false,
     {Mouse(64, false, 1, 1), Mouse(65, false, 300, 2000), Mouse(48, false, 7, 8),
      Mouse(35, false, 80, 24)}},
    {"SGR: split over reads, even right after the ESC",
     {"\x1b", "[<2;3", ";4", "M"},
     false,
     {Mouse(2, false, 3, 4)}},
    {"SGR: malformed reports are dropped, the text around them stays",
     {"a\x1b[<0;5M"      // two numbers
      "\x1b[<0;5;6;7M"   // four
      "\x1b[<0;0;6M"     // column 0
      "\x1b[<0;5;2048M"  // past the largest row
      "\x1b[<256;5;6M"   // no such code
      "\x1b[<0;5;6x"     // another final
      "\x1b[<0;5;6 M"    // an intermediate
      "\x1b[<0;<5;6M"    // a second marker
      "\x1b[<0;5;6~"
      "b"},
     false,
     {{0x1E61, 0}, {0x3062, 0}}},
    {"SGR: a report cut short by the Esc gap is dropped", {"\x1b[<0;5"}, true, {}},
    {"old form: press, release (button 3), and the wheel",
     {"\x1b[M +(\x1b[M#+(\x1b[M`!!"},
     false,
     {Mouse(0, false, 11, 8), Mouse(3, true, 11, 8), Mouse(64, false, 1, 1)}},
    {"old form: the largest positions; a position past them (0) is dropped",
     {"\x1b[M \xff\xff", std::string("\x1b[M \0!x", 7)},
     false,
     {Mouse(0, false, 223, 223), {0x2D78, 0}}},
    {"old form: split inside its bytes",
     {"\x1b[M", " ", "!", "\""},
     false,
     {Mouse(0, false, 1, 2)}},
    {"old form: cut short by the Esc gap", {"\x1b[M !"}, true, {}},
    {"a report inside a paste is pasted text",
     {"\x1b[200~\x1b[<0;1;1M\x1b[201~"},
     false,
     {{kPasteStart, 0},
      {0x011B, 0},
      {0x1A5B, 0},
      {0x333C, kShift},
      {0x0B30, 0},
      {0x273B, 0},
      {0x0231, 0},
      {0x273B, 0},
      {0x0231, 0},
      {0x324D, kShift},
      {kPasteEnd, 0}}},
};

TEST(KeyDecoder, MouseReports) {
    for (const Case& c : kMouseCases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        EXPECT_EQ(Decode(c, decoder), c.keys);
    }
}

// Every field survives the keystroke's scalar, to the largest position.
TEST(KeyDecoder, MouseEventPacksWhole) {
    for (const tty::MouseEvent& event :
         {tty::MouseEvent{0, false, 1, 1}, tty::MouseEvent{255, true, 2047, 2047},
          tty::MouseEvent{67, false, 2047, 1}, tty::MouseEvent{16, true, 1, 2047}}) {
        EXPECT_EQ(tty::UnpackMouseEvent(tty::PackMouseEvent(event)), event);
    }
}

// Each case must give exactly the listed keys, in order and with flags and scalar, so a key too
// many fails as well as one missing.
TEST(KeyDecoder, TranslatesHostSequences) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        EXPECT_EQ(Decode(c, decoder), c.keys);
    }
}

// Between the markers bytes are text: ESC [ A gives 011Bh, 1A5Bh and 1E41h instead of Up. The
// decoder has to hold back what may be the end marker; when ESC [ 201 is followed by x, the held
// bytes come out as keys before the x. In the last two cases a partial character or an ESC is
// still held, yet Pending is false, because inside a paste no timeout may turn it into a key.
TEST(KeyDecoder, BracketedPaste) {
    for (const Case& c : kPasteCases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case: held bytes and the paste state live in it, and two of these
        // cases end with the paste still open.
        KeyDecoder decoder;
        EXPECT_EQ(Decode(c, decoder), c.keys);
    }
}

// Decodes bytes that must make one key in a single read. There is no flush, so a sequence that
// needs the Esc timeout does not fit here.
Keystroke OneKey(const std::string& bytes) {
    KeyDecoder decoder;
    std::vector<Keystroke> out;
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
    EXPECT_EQ(out.size(), 1u);
    // EXPECT_EQ does not stop the test, so an empty result needs a stand-by value in place of
    // out[0].
    return out.empty() ? Keystroke{} : out[0];
}

// An Alt combination as the terminal sends it, and the same key typed without Alt.
TEST(KeyDecoder, KeyWithoutAltIsTheKeyTypedAlone) {
    const struct {
        const char* withAlt;
        const char* alone;
    } cases[] = {
        {"\x1b"
         "b",
         "b"},
        {"\x1b"
         "B",
         "B"},
        {"\x1b"
         "1",
         "1"},
        {"\x1b!", "!"},
        {"\x1b=", "="},
        {"\x1b<", "<"},
        {"\x1b]", "]"},
        {"\x1b ", " "},
        {"\x1b\x7f", "\x7f"},
        {"\x1b\t", "\t"},
        {"\x1b\r", "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withAlt);
        const Keystroke alt = OneKey(c.withAlt);
        const bool shifted = (alt.flags & kShift) != 0;
        EXPECT_EQ(tty::KeyWithoutAlt(alt.key, shifted), OneKey(c.alone).key);
    }
}

// Keys that are no Alt combination of a typing key: typed characters, grey and function keys
// with Alt or without (modified keys of their own), the top row's scan codes, which Alt
// replaces with its own.
TEST(KeyDecoder, KeyWithoutAltOfOtherKeysIsNone) {
    for (const uint16_t key :
         {0x3062, 0x48E0, 0x3B00, 0x9800, 0x6800, 0x8C00, 0x0200, 0x0000, 0xFF00}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(tty::KeyWithoutAlt(static_cast<uint16_t>(key), false), 0);
    }
}

// A cursor, editing or function key apart from its modifiers: the key alone, and those its
// scan code stands for with the flags read with it.
TEST(KeyDecoder, SplitModifiers) {
    const struct {
        uint16_t key;
        uint8_t flags;
        tty::ModifiedKey split;
    } cases[] = {
        {0x4800, 0, {0x48E0, 0}},                            // Up from the keypad
        {0x48E0, tty::kShiftRight, {0x48E0, kShift}},        // either Shift
        {0x73E0, kCtrl | kShift, {0x4BE0, kCtrl | kShift}},  // Ctrl+Left
        {0x7300, 0, {0x4BE0, kCtrl}},                        // the scan code alone
        {0x9B00, kAlt | kCtrl | kShift, {0x4BE0, kAlt | kCtrl | kShift}},
        {0x8400, 0, {0x49E0, kCtrl}},   // Ctrl+PgUp
        {0x5400, 0, {0x3B00, kShift}},  // Shift+F1
        {0x8C00, 0, {0x8600, kAlt}},    // Alt+F12
        {0x3B00, 0, {0x3B00, 0}},       // F1
        {0x0F00, kShift, {}},           // Shift+Tab
        {0x1E00, kAlt, {}},             // Alt+A
        {0x4B34, 0, {}},                // keypad 4, NumLock on
        {0x4C00, 0, {}},                // the keypad's centre
        {0x48A0, 0, {}},                // a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const tty::ModifiedKey split = tty::SplitModifiers(c.key, c.flags);
        EXPECT_EQ(split.key, c.split.key);
        EXPECT_EQ(split.flags, c.split.flags);
    }
}

// An unknown sequence must be swallowed up to its final byte, whatever its length. If the decoder
// gave up part way, the remaining digits and semicolons would reach the program as typed keys.
TEST(KeyDecoder, LongUnknownSequenceLeaksNothing) {
    KeyDecoder decoder;
    std::vector<Keystroke> out;
    std::string bytes = "\x1b[";
    // Makes 600 parameter bytes between ESC [ and the final q.
    for (int i = 0; i < 200; ++i) bytes += "12;";
    bytes += "q";
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
    EXPECT_TRUE(out.empty());
    // Shows that the q ended the sequence and that the decoder is not still waiting inside it.
    EXPECT_FALSE(decoder.Pending());
}

}  // namespace
