// Host key sequences (xterm and tmux forms, UTF-8 text) to PC keystrokes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tunables.h"

namespace tty {

// Shift flags as the keyboard BIOS reports them (interrupt 16h function 02h).
enum ShiftFlag : uint8_t {
    kShiftRight = 0x01,
    kShiftLeft = 0x02,
    kCtrl = 0x04,
    kAlt = 0x08,
};

// A typed character that code page 932 lacks: character 00h with a scan code no BIOS key has;
// its Unicode scalar goes with it, for a host whose Kanji code can carry it.
constexpr uint16_t kUnicodeKey = 0xFF00;
// Where a paste from the terminal starts and ends (its bracketed-paste markers): character 00h
// with scan codes no BIOS key has, so the host can be told of the paste.
constexpr uint16_t kPasteStartKey = 0xFD00;
constexpr uint16_t kPasteEndKey = 0xFE00;
// A mouse report from the terminal: character 00h with a scan code no BIOS key has; the report
// goes with it as the key's scalar (PackMouseEvent).
constexpr uint16_t kMouseKey = 0xFC00;

// What the terminal reported of the mouse, in xterm's terms: code is the button number (0 to
// 2, 3 for none; 64 and up for the wheel) with Shift 4, Alt 8, Ctrl 16 and motion 32 added;
// column and row count from 1 in the window.
struct MouseEvent {
    uint8_t code = 0;
    bool release = false;
    uint16_t column = 0;
    uint16_t row = 0;

    bool operator==(const MouseEvent&) const = default;
};
// The largest column and row a packed event holds; the decoder drops reports beyond it.
constexpr uint16_t kMouseCoordinateMax = 2047;
uint32_t PackMouseEvent(const MouseEvent& event);
MouseEvent UnpackMouseEvent(uint32_t packed);

struct Keystroke {
    uint16_t key = 0;   // scan code in the high byte, character code in the low byte
    uint8_t flags = 0;  // ShiftFlag bits held with the key
    // The character typed, for a kUnicodeKey and for the first key of a character whose code
    // page 932 form stands for another one (U+00A5 typed is 5Ch, U+301C is 8160h); else 0.
    uint32_t scalar = 0;

    bool operator==(const Keystroke&) const = default;
};

// The keystroke an Alt combination of a typing key (character 00h) gives with Alt released, with
// its shifted character when shifted; 0 when key is no such combination.
uint16_t KeyWithoutAlt(uint16_t key, bool shifted);

// A cursor, editing or function key apart from its modifiers: the key alone and every modifier
// held with it, those its scan code stands for (Ctrl+Left's 73h, Shift+F1's 54h) joined with the
// shift flags read with it (Shift+Up has Up's scan code).
struct ModifiedKey {
    uint16_t key = 0;   // the keystroke without modifiers; 0: no cursor, editing or function key
    uint8_t flags = 0;  // kShiftLeft for either Shift, kCtrl, kAlt
};
ModifiedKey SplitModifiers(uint16_t key, uint8_t flags);

// Decodes the terminal's input byte by byte, so a sequence may arrive split over any number
// of reads. UTF-8 text becomes Shift-JIS keystrokes (a double-byte character two of them);
// a character Shift-JIS lacks becomes one kUnicodeKey. Grey keys give character E0h (Alt
// combinations 00h), function keys 00h; keys with xterm modifiers (ESC [ 1 ; 5 A) give the PC's
// Shift, Ctrl and Alt variants of the key; a key after an ESC prefix is its Alt variant (character
// 00h, with Shift for a shifted character) when both came in one read, since a terminal writes
// Alt+key at once: an ESC that ends a read is the Esc key, unless the next read goes on with [
// or O as a key sequence split over the reads. The keypad as a terminal in application keypad
// mode sends it (ESC O p) gives the PC keypad's keys. Sequences it does not know are dropped
// whole. Between the bracketed-paste markers ESC [ 200 ~ and ESC [ 201 ~ every byte is text: an
// ESC there is the Esc key, never an Alt prefix; the markers give kPasteStartKey and
// kPasteEndKey. Mouse reports, in the SGR form (ESC [ < b ; x ; y M or m) and the old one
// (ESC [ M and three bytes), give one kMouseKey each; a malformed one is dropped whole.
class KeyDecoder {
  public:
    // Decodes the bytes read from the terminal; appends the keystrokes they complete.
    void Feed(const uint8_t* data, size_t length, std::vector<Keystroke>& out);
    // True while typed input waits incomplete for more bytes, so the Esc gap applies. Never
    // inside a paste: its end marker comes, so a part of a character or of the marker waits.
    bool Pending() const;
    // Called when tunables::kEscGapMs passed without input: the pending bytes become keys (a lone
    // ESC the Esc key); an incomplete sequence that cannot be a key is dropped.
    void Flush(std::vector<Keystroke>& out);

  private:
    // kPasteEnd: inside a paste, an ESC and what followed of the end marker.
    // kOldMouse: the three bytes after ESC [ M.
    enum class State : uint8_t { kGround, kEscape, kCsi, kSs3, kUtf8, kPasteEnd, kOldMouse };
    static constexpr int kMaxParams = 4;

    void Step(uint8_t byte, std::vector<Keystroke>& out);
    void Ground(uint8_t byte, std::vector<Keystroke>& out);
    void Escape(uint8_t byte, std::vector<Keystroke>& out);
    // The bytes after ESC [ or ESC O; false when the byte ends the sequence without being
    // part of it (it is then decoded afresh).
    bool Sequence(uint8_t byte, std::vector<Keystroke>& out);
    void Utf8(uint8_t byte, std::vector<Keystroke>& out);
    void PasteEnd(uint8_t byte, std::vector<Keystroke>& out);
    void Dispatch(uint8_t final, std::vector<Keystroke>& out);
    void SgrMouse(uint8_t final, std::vector<Keystroke>& out);
    void OldMouse(uint8_t byte, std::vector<Keystroke>& out);
    void StartSequence(State state);
    void EndRead(std::vector<Keystroke>& out);
    // ESC [ or ESC O and nothing after it yet.
    bool BareSequence() const;

    State state_ = State::kGround;
    int params_[kMaxParams] = {};
    int paramCount_ = 0;     // parameters begun so far
    bool foreign_ = false;   // private markers, intermediates or too many parameters: no key
    bool sgrMouse_ = false;  // ESC [ < : a mouse report in the SGR form
    uint8_t oldMouse_[3] = {};
    size_t oldMouseLength_ = 0;
    uint8_t utf8_[4] = {};
    size_t utf8Length_ = 0;
    size_t utf8Need_ = 0;
    bool pasting_ = false;
    size_t markerMatched_ = 0;      // bytes of the paste end marker seen in kPasteEnd
    bool escapeEndedRead_ = false;  // the ESC last begun came at the end of a read: no Alt
};

}  // namespace tty
