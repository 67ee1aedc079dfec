// The host's Kanji codes, one codec each and both ways: host text to the Shift-JIS the screen
// shows, or in UTF-8 to characters it holds whole in a cell (receive), and a typed Shift-JIS
// character to the host's code (send). The caller passes the Kanji code with every call and keeps
// the state records; a change of code takes effect with the next byte, and a character begun before
// it is completed by the new code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanji {

// The Kanji code values of the settings.
enum Code : uint16_t { kSjis = 0, kJis = 1, kEuc = 2, kUtf8 = 3 };

// --- Receive ---

struct ReceiveState {
    uint16_t JisShiftIn;    // JIS: two-byte characters follow (ESC $ B until ESC ( B, CR or LF)
    uint8_t PendingLead;    // first byte of a character not yet complete; 0 when none
    uint8_t PendingSecond;  // EUC: second byte of a three-byte character; 0 when none
    // UTF-8, while PendingLead holds a lead byte: the continuation bytes still to come, the
    // range the next one must lie in, and the scalar's bits so far.
    uint8_t Utf8Needed = 0;
    uint8_t Utf8Low = 0;
    uint8_t Utf8High = 0;
    uint32_t Utf8Scalar = 0;
};

// The screen that received text goes to, in order: Shift-JIS bytes, and (UTF-8 only) a
// character the screen keeps whole in one cell; and how the host counts columns.
struct ScreenWriter {
    void (*sjis)(uint8_t b);
    // A character the screen keeps whole, in the columns the host counts for it: 1 for one
    // that is no single code page 932 byte (a Greek letter, an arrow, a box-drawing line, an
    // accented Latin letter), 2 for a wide one code page 932 lacks (an emoji, a CJK Extension B
    // kanji, Hangul), 0 for a mark that joins the character before it (a combining accent).
    void (*cell)(uint32_t scalar, int columns);
    // UTF-8: the host counts the characters that code page 932 writes with two bytes and
    // wcwidth gives one column (East Asian Ambiguous ones) as two, so they take two cells.
    bool ambiguousWide = false;

    void operator()(uint8_t b) const { sjis(b); }
};

// One text byte from the host. True when the codec took it (held, written through write, or
// dropped); false when b stands alone, for the caller to write or act on (a control byte).
bool ReceiveByte(uint16_t code, ReceiveState& state, uint8_t b, const ScreenWriter& write);

// What ReceiveText made of the text it read.
struct TextRun {
    size_t taken;     // the host's bytes read
    size_t written;   // the Shift-JIS bytes stored
    uint32_t held;    // UTF-8: the last character read, kept whole after them; else 0
    int heldColumns;  // its columns, as ScreenWriter::cell takes them
};

// Bytes below it are controls: no text run takes them.
constexpr uint8_t kFirstTextByte = 0x20;
// The room ReceiveText needs for one character.
constexpr size_t kTextRunCharacterRoom = 2;

// Host text converted in one loop: the Shift-JIS bytes ReceiveByte would write (and the bytes
// it would hand back, which the caller writes as they are) for the same bytes one by one,
// stored at out. It starts with no character pending and stops before a control byte (below
// kFirstTextByte), before any byte the byte path must take alone (a character cut short or
// ill-formed, or one the text ends inside), when out has no room for the next character, and after
// a character held whole in a cell.
TextRun ReceiveText(uint16_t code, ReceiveState& state, const uint8_t* text, size_t length,
                    uint8_t* out, size_t room, bool ambiguousWide);

// --- Send ---
// Each stores its bytes at pos, adds their number to count and returns the position after them.

struct SendState {
    uint16_t JisKanjiIn;  // a Kanji-in was sent and no Kanji-out after it
};

// typed, for a key: the Unicode character the user typed when its code page 932 form stands
// for another one (U+00A5 YEN SIGN typed is 5Ch, which is also the backslash; U+301C WAVE DASH
// is 8160h, which code page 932 reads as U+FF5E); 0 when none. A code that carries Unicode
// (UTF-8) sends the character typed; the others send the code page 932 form.

// A typed double-byte character (a lead byte and the next keystroke's byte).
uint8_t* SendPair(uint16_t code, SendState& state, uint8_t lead, uint8_t trail, uint8_t* pos,
                  int& count, uint32_t typed = 0);
// ASCII with no Kanji-in open is sent as itself in every code: what SendByte would store, for a
// bulk sender to store without a codec.
constexpr bool SendsAsItself(const SendState& state, uint8_t c) {
    return c < 0x80 && !state.JisKanjiIn;
}
// A typed single byte: a control, ASCII or half-width katakana.
uint8_t* SendByte(uint16_t code, SendState& state, uint8_t c, uint8_t* pos, int& count,
                  uint32_t typed = 0);
// A typed character that code page 932 cannot hold, as a Unicode scalar: stored whole in a
// code that has it (UTF-8), else nothing is stored.
uint8_t* SendScalar(uint16_t code, SendState& state, uint32_t scalar, uint8_t* pos, int& count);
// Closes an open Kanji-in before bytes that are no text (a key's control sequence).
uint8_t* SendShiftOut(SendState& state, uint8_t* pos, int& count);

// The JIS shift sequences, ESC $ B and ESC ( J.
uint8_t* PutKanjiIn(uint8_t* pos, int& count);
uint8_t* PutKanjiOut(uint8_t* pos, int& count);

}  // namespace kanji
