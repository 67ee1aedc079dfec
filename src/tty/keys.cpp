// A small state machine over the input bytes: ground (text, control keys, UTF-8), ESC,
// CSI (ESC [), SS3 (ESC O), and inside a bracketed paste the possible end marker. The keystroke
// values are those of the enhanced keyboard BIOS.
#include "tty/keys.h"

#include <algorithm>
#include <cstring>

#include "kanji/unicode.h"

namespace tty {
namespace {

constexpr uint8_t kEsc = 0x1B;
// Bracketed paste: the terminal wraps pasted text in ESC [ 200 ~ and ESC [ 201 ~.
constexpr int kPasteStart = 200;
constexpr char kPasteEndMarker[] = "\x1b[201~";
constexpr size_t kPasteEndLength = sizeof kPasteEndMarker - 1;
// A typed character below U+00A0 past ASCII is a C1 control: dropped.
constexpr uint32_t kFirstCharacter = 0xA0;
// The old mouse form adds 32 to each of its three bytes.
constexpr uint8_t kOldMouseOffset = 32;
// A packed MouseEvent: the code in bits 0-7, the release in bit 8, the column from bit 9 and
// the row from bit 20, 11 bits each.
constexpr uint32_t kReleaseBit = 1u << 8;
constexpr int kColumnShift = 9;
constexpr int kRowShift = 20;

Keystroke Key(uint8_t scan, uint8_t ch, uint8_t flags = 0) {
    return Keystroke{static_cast<uint16_t>(scan << 8 | ch), flags};
}

// The keys of a US keyboard by row, unshifted and shifted, with the scan code of each row's
// first key; scan codes rise by one along a row.
struct KeyRow {
    uint8_t firstScan;
    const char* plain;
    const char* shifted;
};
constexpr KeyRow kKeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

// The character of a typing key's scan code (0 when none), shifted or not.
uint8_t CharacterOf(uint8_t scan, bool shifted) {
    if (scan == 0x39) return ' ';
    for (const KeyRow& row : kKeyRows) {
        const size_t index = static_cast<size_t>(scan - row.firstScan);
        if (scan >= row.firstScan && index < std::strlen(row.plain))
            return static_cast<uint8_t>(shifted ? row.shifted[index] : row.plain[index]);
    }
    return 0;
}

// The scan code of a printable ASCII character (0 when none); shifted is set for the
// characters typed with Shift.
uint8_t ScanCodeOf(uint8_t ch, bool& shifted) {
    shifted = false;
    if (ch == ' ') return 0x39;
    for (const KeyRow& row : kKeyRows) {
        if (const char* p = std::strchr(row.plain, ch); p && ch) {
            return static_cast<uint8_t>(row.firstScan + (p - row.plain));
        }
        if (const char* p = std::strchr(row.shifted, ch); p && ch) {
            shifted = true;
            return static_cast<uint8_t>(row.firstScan + (p - row.shifted));
        }
    }
    return 0;
}

uint8_t LetterScanCode(uint8_t letter) {
    bool shifted = false;
    return ScanCodeOf(static_cast<uint8_t>(letter | 0x20), shifted);
}

// The top row, 1 to 0, - and =, has scan codes of its own with Alt: 78h to 83h.
constexpr uint8_t kTopRowFirst = 0x02, kTopRowLast = 0x0D, kAltTopRowOffset = 0x76;

// The scan code of a key held with Alt (its character is then 00h); 0 when the byte is not a
// key with an Alt variant. Shift does not change the scan code.
uint8_t AltScanCode(uint8_t b) {
    switch (b) {
        case 0x08:
        case 0x7F:
            return 0x0E;  // Alt+Backspace
        case 0x09:
            return 0xA5;  // Alt+Tab
        case 0x0D:
            return 0x1C;  // Alt+Enter
        default:
            break;
    }
    if (b < 0x20 || b > 0x7E) return 0;
    bool shifted = false;
    const uint8_t scan = ScanCodeOf(b, shifted);
    return scan >= kTopRowFirst && scan <= kTopRowLast
               ? static_cast<uint8_t>(scan + kAltTopRowOffset)
               : scan;
}

Keystroke AltKey(uint8_t b) {
    bool shifted = false;
    ScanCodeOf(b, shifted);
    return Key(AltScanCode(b), 0x00, shifted ? kAlt | kShiftLeft : kAlt);
}

// The control bytes that are keys of their own, with the PC keystroke of each.
Keystroke ControlKey(uint8_t b) {
    switch (b) {
        case 0x00:
            return Key(0x39, 0x20, kCtrl);  // Ctrl+Space
        case 0x08:
            return Key(0x0E, 0x08);  // Backspace
        case 0x09:
            return Key(0x0F, 0x09);  // Tab
        case 0x0D:
            return Key(0x1C, 0x0D);  // Enter; LF (0Ah) is Ctrl+J
        case 0x1B:
            return Key(0x01, 0x1B);  // Esc
        case 0x1C:
            return Key(0x2B, b, kCtrl);
        case 0x1D:
            return Key(0x1B, b, kCtrl);
        case 0x1E:
            return Key(0x07, b, kCtrl);
        case 0x1F:
            return Key(0x0C, b, kCtrl);
        case 0x7F:
            return Key(0x0E, 0x08);  // Backspace as most terminals send it
        default:
            return Key(LetterScanCode(static_cast<uint8_t>(b + 0x40)), b, kCtrl);
    }
}

Keystroke PrintableKey(uint8_t b) {
    bool shifted = false;
    const uint8_t scan = ScanCodeOf(b, shifted);
    return Key(scan, b, shifted ? kShiftLeft : 0);
}

// The cursor block and the function keys with the scan codes of each variant.
struct ExtendedKey {
    uint8_t plain, shift, ctrl, alt;
    bool grey;  // character E0h (except with Alt), else 00h
};
enum KeyName { kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn, kF1 };
constexpr ExtendedKey kExtendedKeys[] = {
    {0x48, 0x48, 0x8D, 0x98, true},                                    // Up
    {0x50, 0x50, 0x91, 0xA0, true},                                    // Down
    {0x4D, 0x4D, 0x74, 0x9D, true},                                    // Right
    {0x4B, 0x4B, 0x73, 0x9B, true},                                    // Left
    {0x47, 0x47, 0x77, 0x97, true},                                    // Home
    {0x4F, 0x4F, 0x75, 0x9F, true},                                    // End
    {0x52, 0x52, 0x92, 0xA2, true},                                    // Ins
    {0x53, 0x53, 0x93, 0xA3, true},                                    // Del
    {0x49, 0x49, 0x84, 0x99, true},                                    // PgUp
    {0x51, 0x51, 0x76, 0xA1, true},                                    // PgDn
    {0x3B, 0x54, 0x5E, 0x68, false}, {0x3C, 0x55, 0x5F, 0x69, false},  // F1, F2
    {0x3D, 0x56, 0x60, 0x6A, false}, {0x3E, 0x57, 0x61, 0x6B, false},  // F3, F4
    {0x3F, 0x58, 0x62, 0x6C, false}, {0x40, 0x59, 0x63, 0x6D, false},  // F5, F6
    {0x41, 0x5A, 0x64, 0x6E, false}, {0x42, 0x5B, 0x65, 0x6F, false},  // F7, F8
    {0x43, 0x5C, 0x66, 0x70, false}, {0x44, 0x5D, 0x67, 0x71, false},  // F9, F10
    {0x85, 0x87, 0x89, 0x8B, false}, {0x86, 0x88, 0x8A, 0x8C, false},  // F11, F12
};
constexpr int kKeyCount = static_cast<int>(std::size(kExtendedKeys));

// The numeric keypad as a terminal in application keypad mode sends it, ESC O and a letter, with
// the keystrokes of the PC keypad (NumLock on).
struct KeypadKey {
    uint8_t final;
    uint16_t key;
};
constexpr KeypadKey kKeypadKeys[] = {
    {'p', 0x5230}, {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133}, {'t', 0x4B34},  // 0 to 4
    {'u', 0x4C35}, {'v', 0x4D36}, {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939},  // 5 to 9
    {'n', 0x532E}, {'o', 0xE02F}, {'j', 0x372A}, {'m', 0x4A2D}, {'k', 0x4E2B},  // . / * - +
    {'M', 0xE00D},                                                              // Enter
};

// An xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8) as shift flags.
uint8_t ModifierFlags(int modifier) {
    const int bits = modifier > 1 ? modifier - 1 : 0;
    uint8_t flags = 0;
    if (bits & 1) flags |= kShiftLeft;
    if (bits & (2 | 8)) flags |= kAlt;
    if (bits & 4) flags |= kCtrl;
    return flags;
}

Keystroke ExtendedKeystroke(int name, int modifier) {
    const ExtendedKey& k = kExtendedKeys[name];
    const uint8_t flags = ModifierFlags(modifier);
    if (flags & kAlt) return Key(k.alt, 0x00, flags);
    const uint8_t ch = k.grey ? 0xE0 : 0x00;
    if (flags & kCtrl) return Key(k.ctrl, ch, flags);
    if (flags & kShiftLeft) return Key(k.shift, ch, flags);
    return Key(k.plain, ch, flags);
}

// The key of a CSI or SS3 final byte with no number before it (or 1): -1 when none.
int KeyOfLetter(uint8_t final) {
    switch (final) {
        case 'A':
            return kUp;
        case 'B':
            return kDown;
        case 'C':
            return kRight;
        case 'D':
            return kLeft;
        case 'H':
            return kHome;
        case 'F':
            return kEnd;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return kF1 + (final - 'P');
        default:
            return -1;
    }
}

// The key of ESC [ number ~ (the VT220 and xterm numbering): -1 when none.
int KeyOfNumber(int number) {
    switch (number) {
        case 1:
        case 7:
            return kHome;
        case 2:
            return kIns;
        case 3:
            return kDel;
        case 4:
        case 8:
            return kEnd;
        case 5:
            return kPgUp;
        case 6:
            return kPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return kF1 + (number - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return kF1 + 5 + (number - 17);
        case 23:
        case 24:
            return kF1 + 10 + (number - 23);
        default:
            return -1;
    }
}

}  // namespace

uint16_t KeyWithoutAlt(uint16_t key, bool shifted) {
    if ((key & 0xFF) != 0) return 0;
    const uint8_t scan = key >> 8;
    for (const uint8_t control : {0x08, 0x09, 0x0D}) {  // Backspace, Tab, Enter
        if (AltScanCode(control) == scan) return ControlKey(control).key;
    }
    if (scan >= kTopRowFirst && scan <= kTopRowLast) return 0;  // with Alt, 78h to 83h
    const uint8_t typed =
        scan >= kTopRowFirst + kAltTopRowOffset && scan <= kTopRowLast + kAltTopRowOffset
            ? static_cast<uint8_t>(scan - kAltTopRowOffset)
            : scan;
    const uint8_t ch = CharacterOf(typed, shifted);
    return ch ? Key(typed, ch).key : 0;
}

ModifiedKey SplitModifiers(uint16_t key, uint8_t flags) {
    const uint8_t ch = key & 0xFF;
    if (ch != 0x00 && ch != 0xE0) return {};
    const uint8_t scan = key >> 8;
    const uint8_t held = static_cast<uint8_t>(
        ((flags & (kShiftLeft | kShiftRight)) ? kShiftLeft : 0) | (flags & (kCtrl | kAlt)));
    for (const ExtendedKey& k : kExtendedKeys) {
        uint8_t variant = 0;
        if (scan == k.alt) {
            variant = kAlt;
        } else if (scan == k.ctrl) {
            variant = kCtrl;
        } else if (scan == k.shift && k.shift != k.plain) {
            variant = kShiftLeft;
        } else if (scan != k.plain) {
            continue;
        }
        return {Key(k.plain, k.grey ? 0xE0 : 0x00).key, static_cast<uint8_t>(held | variant)};
    }
    return {};
}

uint32_t PackMouseEvent(const MouseEvent& event) {
    return event.code | (event.release ? kReleaseBit : 0) | uint32_t{event.column} << kColumnShift |
           uint32_t{event.row} << kRowShift;
}

MouseEvent UnpackMouseEvent(uint32_t packed) {
    return MouseEvent{static_cast<uint8_t>(packed), (packed & kReleaseBit) != 0,
                      static_cast<uint16_t>(packed >> kColumnShift & kMouseCoordinateMax),
                      static_cast<uint16_t>(packed >> kRowShift & kMouseCoordinateMax)};
}

void KeyDecoder::Feed(const uint8_t* data, size_t length, std::vector<Keystroke>& out) {
    for (size_t i = 0; i < length; ++i) Step(data[i], out);
    EndRead(out);
}

bool KeyDecoder::Pending() const {
    return state_ != State::kGround && !pasting_;
}

void KeyDecoder::Flush(std::vector<Keystroke>& out) {
    if (!Pending()) return;
    if (state_ == State::kEscape) {
        out.push_back(ControlKey(kEsc));
    } else if (state_ == State::kCsi && BareSequence()) {
        out.push_back(AltKey('['));
    } else if (state_ == State::kSs3 && BareSequence()) {
        out.push_back(AltKey('O'));  // Alt+Shift+O
    }
    state_ = State::kGround;
}

// A terminal writes Alt+key, and a key's sequence, at once: an ESC that ends a read was typed
// as the Esc key, and so was one whose next read is just [ or O. A read that begins with more
// of a sequence goes on with it, as a long burst is read in parts.
void KeyDecoder::EndRead(std::vector<Keystroke>& out) {
    if (state_ == State::kEscape) {
        escapeEndedRead_ = true;
    } else if (escapeEndedRead_ && BareSequence()) {
        out.push_back(ControlKey(kEsc));
        out.push_back(PrintableKey(state_ == State::kCsi ? '[' : 'O'));
        state_ = State::kGround;
    }
}

bool KeyDecoder::BareSequence() const {
    return (state_ == State::kCsi || state_ == State::kSs3) && paramCount_ == 0 && !foreign_ &&
           !sgrMouse_;
}

void KeyDecoder::Step(uint8_t byte, std::vector<Keystroke>& out) {
    switch (state_) {
        case State::kGround:
            Ground(byte, out);
            break;
        case State::kEscape:
            Escape(byte, out);
            break;
        case State::kCsi:
        case State::kSs3:
            if (!Sequence(byte, out)) {
                state_ = State::kGround;
                Ground(byte, out);
            }
            break;
        case State::kUtf8:
            Utf8(byte, out);
            break;
        case State::kPasteEnd:
            PasteEnd(byte, out);
            break;
        case State::kOldMouse:
            OldMouse(byte, out);
            break;
    }
}

void KeyDecoder::Ground(uint8_t byte, std::vector<Keystroke>& out) {
    if (byte == kEsc && pasting_) {
        state_ = State::kPasteEnd;
        markerMatched_ = 1;
    } else if (byte == kEsc) {
        state_ = State::kEscape;
        escapeEndedRead_ = false;
    } else if (byte < 0x20 || byte == 0x7F) {
        out.push_back(ControlKey(byte));
    } else if (byte < 0x80) {
        out.push_back(PrintableKey(byte));
    } else if (const kanji::Utf8LeadRule* rule = kanji::Utf8LeadRuleOf(byte)) {
        utf8_[0] = byte;
        utf8Length_ = 1;
        utf8Need_ = 1u + rule->continuations;
        state_ = State::kUtf8;
    }
    // Any other byte above 7Fh is not UTF-8 that starts a character: dropped.
}

void KeyDecoder::Escape(uint8_t byte, std::vector<Keystroke>& out) {
    if (byte == '[') {
        StartSequence(State::kCsi);
    } else if (byte == 'O') {
        StartSequence(State::kSs3);
    } else if (AltScanCode(byte) != 0 && !escapeEndedRead_) {
        out.push_back(AltKey(byte));
        state_ = State::kGround;
    } else {
        out.push_back(ControlKey(kEsc));
        state_ = State::kGround;
        Ground(byte, out);
    }
}

void KeyDecoder::StartSequence(State state) {
    state_ = state;
    std::fill(std::begin(params_), std::end(params_), 0);
    paramCount_ = 0;
    foreign_ = false;
    sgrMouse_ = false;
}

bool KeyDecoder::Sequence(uint8_t byte, std::vector<Keystroke>& out) {
    if (byte >= '0' && byte <= '9') {
        if (paramCount_ == 0) paramCount_ = 1;
        int& p = params_[paramCount_ - 1];
        p = std::min(p * 10 + (byte - '0'), 9999);
    } else if (byte == ';') {
        if (paramCount_ == 0) paramCount_ = 1;
        if (paramCount_ == kMaxParams) {
            foreign_ = true;
        } else {
            ++paramCount_;
        }
    } else if (byte == '<' && state_ == State::kCsi && BareSequence()) {
        sgrMouse_ = true;
    } else if (byte >= 0x20 && byte <= 0x3F) {
        foreign_ = true;  // private markers and intermediates: not a key we know
    } else if (byte == 'M' && state_ == State::kCsi && BareSequence()) {
        state_ = State::kOldMouse;
        oldMouseLength_ = 0;
    } else if (byte >= 0x40 && byte <= 0x7E) {
        Dispatch(byte, out);
        state_ = State::kGround;
    } else {
        return false;
    }
    return true;
}

void KeyDecoder::Dispatch(uint8_t final, std::vector<Keystroke>& out) {
    if (foreign_) return;
    if (sgrMouse_) {
        SgrMouse(final, out);
        return;
    }
    const int first = paramCount_ > 0 ? params_[0] : 0;
    if (final == '~' && state_ == State::kCsi && paramCount_ == 1 && first == kPasteStart) {
        pasting_ = true;
        out.push_back(Keystroke{kPasteStartKey});
        return;
    }
    int modifier = paramCount_ > 1 ? params_[1] : 1;
    int name = -1;
    if (final == '~' && state_ == State::kCsi) {
        name = KeyOfNumber(first);
    } else if (first <= 1) {
        name = KeyOfLetter(final);
    } else if (state_ == State::kSs3 && paramCount_ == 1) {
        name = KeyOfLetter(final);  // ESC O 5 P: the number is the modifier
        modifier = first;
    }
    if (name >= 0 && name < kKeyCount) {
        out.push_back(ExtendedKeystroke(name, modifier));
    } else if (final == 'Z' && state_ == State::kCsi && paramCount_ == 0) {
        out.push_back(Key(0x0F, 0x00, kShiftLeft));  // Shift+Tab
    } else if (state_ == State::kSs3 && paramCount_ == 0) {
        for (const KeypadKey& k : kKeypadKeys) {
            if (k.final == final) out.push_back(Keystroke{k.key});
        }
    }
}

// ESC [ < code ; column ; row, then M for a press or motion, m for a release.
void KeyDecoder::SgrMouse(uint8_t final, std::vector<Keystroke>& out) {
    const int code = params_[0];
    const int column = params_[1];
    const int row = params_[2];
    if (paramCount_ != 3 || (final != 'M' && final != 'm') || code > 0xFF) return;
    if (column < 1 || row < 1 || column > kMouseCoordinateMax || row > kMouseCoordinateMax) return;
    const MouseEvent event{static_cast<uint8_t>(code), final == 'm', static_cast<uint16_t>(column),
                           static_cast<uint16_t>(row)};
    out.push_back(Keystroke{kMouseKey, 0, PackMouseEvent(event)});
}

// ESC [ M and three bytes, each 32 more than its value: the code (a release is button 3 without
// motion or wheel), the column and the row. A position past what the form holds comes as 0.
void KeyDecoder::OldMouse(uint8_t byte, std::vector<Keystroke>& out) {
    oldMouse_[oldMouseLength_++] = byte;
    if (oldMouseLength_ < sizeof oldMouse_) return;
    state_ = State::kGround;
    const uint8_t code = oldMouse_[0];
    const uint8_t column = oldMouse_[1];
    const uint8_t row = oldMouse_[2];
    if (code < kOldMouseOffset || column <= kOldMouseOffset || row <= kOldMouseOffset) return;
    const uint8_t value = code - kOldMouseOffset;
    constexpr uint8_t kReleaseMask = 0xE3;  // the button bits, motion, wheel and beyond
    const MouseEvent event{value, (value & kReleaseMask) == 3,
                           static_cast<uint16_t>(column - kOldMouseOffset),
                           static_cast<uint16_t>(row - kOldMouseOffset)};
    out.push_back(Keystroke{kMouseKey, 0, PackMouseEvent(event)});
}

void KeyDecoder::Utf8(uint8_t byte, std::vector<Keystroke>& out) {
    if ((byte & 0xC0) != 0x80) {  // the character broke off: drop it, read this byte afresh
        state_ = State::kGround;
        Ground(byte, out);
        return;
    }
    utf8_[utf8Length_++] = byte;
    if (utf8Length_ < utf8Need_) return;
    state_ = State::kGround;
    size_t length = utf8Length_;
    uint32_t scalar = 0;
    if (!kanji::ReadUtf8(utf8_, length, scalar) || scalar < kFirstCharacter) return;
    const uint16_t sjis = kanji::UnicodeToSjis(scalar);
    if (sjis == 0) {
        out.push_back(Keystroke{kUnicodeKey, 0, scalar});
        return;
    }
    // A character code page 932 reads back as another keeps its scalar on its first key.
    const bool pair = sjis > 0xFF;
    Keystroke first = Key(0x00, static_cast<uint8_t>(pair ? sjis >> 8 : sjis));
    if (kanji::SjisToUnicode(sjis) != scalar) first.scalar = scalar;
    out.push_back(first);
    if (pair) out.push_back(Key(0x00, static_cast<uint8_t>(sjis)));
}

void KeyDecoder::PasteEnd(uint8_t byte, std::vector<Keystroke>& out) {
    if (byte == static_cast<uint8_t>(kPasteEndMarker[markerMatched_])) {
        if (++markerMatched_ == kPasteEndLength) {
            pasting_ = false;
            state_ = State::kGround;
            out.push_back(Keystroke{kPasteEndKey});
        }
        return;
    }
    // Not the end of the paste: the bytes held were pasted text, the ESC the Esc key.
    state_ = State::kGround;
    out.push_back(ControlKey(kEsc));
    for (size_t i = 1; i < markerMatched_; ++i) {
        out.push_back(PrintableKey(static_cast<uint8_t>(kPasteEndMarker[i])));
    }
    Ground(byte, out);
}

}  // namespace tty
