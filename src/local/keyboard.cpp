#include "local/keyboard.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "kanji/sjis.h"
#include "local/file_send.h"
#include "local/local_link.h"
#include "local/local_state.h"
#include "term/console.h"
#include "term/mouse.h"
#include "term/terminal_state.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// Which of the terminal's modes switches a key to its application sequence.
enum class KeyMode : uint8_t { kNone, kCursor, kKeypad };

// A key with a sequence of its own: an extended key by its scan code (the character, 00h from
// the numeric pad or E0h from the grey block, is ignored), any other by its whole keystroke.
struct KeySequence {
    uint16_t key;
    const char* normal;       // null: the key's own character
    const char* application;  // in the mode's application state; null: the same as normal
    KeyMode mode = KeyMode::kNone;
};

constexpr KeySequence kPcExtendedKeys[] = {
    {0x4800, "\x1b[A", "\x1bOA", KeyMode::kCursor},  // Up
    {0x5000, "\x1b[B", "\x1bOB", KeyMode::kCursor},  // Down
    {0x4D00, "\x1b[C", "\x1bOC", KeyMode::kCursor},  // Right
    {0x4B00, "\x1b[D", "\x1bOD", KeyMode::kCursor},  // Left
    {0x4900, "\x1b[5~", nullptr},                    // PgUp
    {0x5100, "\x1b[6~", nullptr},                    // PgDn
    {0x5200, "\x1b[2~", nullptr},                    // Ins
    {0x5300, "\x7f", nullptr},                       // Del
};

// As a VT220 with xterm's Home, End and F1 to F12.
constexpr KeySequence kVt220ExtendedKeys[] = {
    {0x4800, "\x1b[A", "\x1bOA", KeyMode::kCursor},  // Up
    {0x5000, "\x1b[B", "\x1bOB", KeyMode::kCursor},  // Down
    {0x4D00, "\x1b[C", "\x1bOC", KeyMode::kCursor},  // Right
    {0x4B00, "\x1b[D", "\x1bOD", KeyMode::kCursor},  // Left
    {0x4700, "\x1b[H", "\x1bOH", KeyMode::kCursor},  // Home
    {0x4F00, "\x1b[F", "\x1bOF", KeyMode::kCursor},  // End
    {0x4900, "\x1b[5~", nullptr},                    // PgUp
    {0x5100, "\x1b[6~", nullptr},                    // PgDn
    {0x5200, "\x1b[2~", nullptr},                    // Ins
    {0x5300, "\x1b[3~", nullptr},                    // Del
    {0x3B00, "\x1bOP", nullptr},                     // F1
    {0x3C00, "\x1bOQ", nullptr},                     // F2
    {0x3D00, "\x1bOR", nullptr},                     // F3
    {0x3E00, "\x1bOS", nullptr},                     // F4
    {0x3F00, "\x1b[15~", nullptr},                   // F5
    {0x4000, "\x1b[17~", nullptr},                   // F6
    {0x4100, "\x1b[18~", nullptr},                   // F7
    {0x4200, "\x1b[19~", nullptr},                   // F8
    {0x4300, "\x1b[20~", nullptr},                   // F9
    {0x4400, "\x1b[21~", nullptr},                   // F10
    {0x8500, "\x1b[23~", nullptr},                   // F11
    {0x8600, "\x1b[24~", nullptr},                   // F12
    {0x0F00, "\x1b[Z", nullptr},                     // Shift+Tab
};

// Backspace, and the keypad keys that only the PC keypad gives (its digits with NumLock on, its
// operators and Enter); its cursor keys, NumLock off, are the cursor keys above.
constexpr KeySequence kVt220TypedKeys[] = {
    {0x0E08, "\x7f", nullptr},                      // Backspace
    {0x5230, nullptr, "\x1bOp", KeyMode::kKeypad},  // 0
    {0x4F31, nullptr, "\x1bOq", KeyMode::kKeypad},  // 1
    {0x5032, nullptr, "\x1bOr", KeyMode::kKeypad},  // 2
    {0x5133, nullptr, "\x1bOs", KeyMode::kKeypad},  // 3
    {0x4B34, nullptr, "\x1bOt", KeyMode::kKeypad},  // 4
    {0x4C35, nullptr, "\x1bOu", KeyMode::kKeypad},  // 5
    {0x4D36, nullptr, "\x1bOv", KeyMode::kKeypad},  // 6
    {0x4737, nullptr, "\x1bOw", KeyMode::kKeypad},  // 7
    {0x4838, nullptr, "\x1bOx", KeyMode::kKeypad},  // 8
    {0x4939, nullptr, "\x1bOy", KeyMode::kKeypad},  // 9
    {0x532E, nullptr, "\x1bOn", KeyMode::kKeypad},  // .
    {0xE02F, nullptr, "\x1bOo", KeyMode::kKeypad},  // /
    {0x372A, nullptr, "\x1bOj", KeyMode::kKeypad},  // *
    {0x4A2D, nullptr, "\x1bOm", KeyMode::kKeypad},  // -
    {0x4E2B, nullptr, "\x1bOk", KeyMode::kKeypad},  // +
    {0xE00D, nullptr, "\x1bOM", KeyMode::kKeypad},  // Enter
};

struct KeyMap {
    std::span<const KeySequence> extendedKeys;
    std::span<const KeySequence> typedKeys;
    bool altSendsEscape;  // an Alt combination without a macro: ESC, then the key
    bool modifiedKeys;    // cursor, editing and function keys with Shift, Alt, Ctrl as xterm's
};
constexpr KeyMap kPcMap = {kPcExtendedKeys, {}, false, false};
constexpr KeyMap kVt220Map = {kVt220ExtendedKeys, kVt220TypedKeys, true, true};

const KeyMap& CurrentMap() {
    return *localLink.keyMap == kKeyMapVt220 ? kVt220Map : kPcMap;
}

bool ModeOn(KeyMode mode) {
    switch (mode) {
        case KeyMode::kCursor:
            return termState.AppCursorKeys;
        case KeyMode::kKeypad:
            return termState.AppKeypad;
        case KeyMode::kNone:
            break;
    }
    return false;
}

// The sequence the key map's tables give the key, or null: the key goes its ordinary way.
const char* TableSequence(uint16_t key) {
    const KeyMap& map = CurrentMap();
    const bool extended = IsExtendedKey(key);
    for (const KeySequence& entry : extended ? map.extendedKeys : map.typedKeys) {
        if (extended ? (entry.key >> 8) != (key >> 8) : entry.key != key) continue;
        return ModeOn(entry.mode) && entry.application ? entry.application : entry.normal;
    }
    return nullptr;
}

// Room for the longest sequence built for a modified key, ESC [ 2 4 ; 8 ~.
using SequenceRoom = std::array<char, 7>;

// xterm's modifier parameter: 1, plus Shift 1, Alt 2, Ctrl 4.
char ModifierParameter(uint8_t flags) {
    int parameter = 1;
    if (flags & tty::kShiftLeft) parameter += 1;
    if (flags & tty::kAlt) parameter += 2;
    if (flags & tty::kCtrl) parameter += 4;
    return static_cast<char>('0' + parameter);
}

// A cursor, editing or function key held with Shift, Alt or Ctrl, where the map sends it as
// xterm does: the key's own sequence with the modifier parameter before its final byte, ESC [ n ;
// m ~ for ESC [ n ~, ESC [ 1 ; m X for ESC [ X and ESC O X. Built in room; empty for any other
// key.
std::string_view ModifiedSequence(uint16_t key, SequenceRoom& room) {
    if (!CurrentMap().modifiedKeys) return {};
    const tty::ModifiedKey split = SplitModifiedKey(key);
    const char* alone = split.key && split.flags ? TableSequence(split.key) : nullptr;
    if (!alone) return {};
    const std::string_view plain = alone;
    const char final = plain.back();
    const std::string_view head = final == '~' ? plain.substr(0, plain.size() - 1) : "\x1b[1";
    size_t length = head.copy(room.data(), room.size() - 3);
    room[length++] = ';';
    room[length++] = ModifierParameter(split.flags);
    room[length++] = final;
    return {room.data(), length};
}

// The sequence the key map gives the key, built in room for a modified key; empty: the key goes
// its ordinary way.
std::string_view SequenceOf(uint16_t key, SequenceRoom& room) {
    if (const std::string_view modified = ModifiedSequence(key, room); !modified.empty())
        return modified;
    const char* sequence = TableSequence(key);
    return sequence ? sequence : std::string_view{};
}

// A sequence goes out after the Kanji-out that ends an open Kanji-in.
uint8_t* PutSequence(std::string_view sequence, uint8_t* pos, int& count) {
    pos = kanji::SendShiftOut(localState.KanjiSend, pos, count);
    std::memcpy(pos, sequence.data(), sequence.size());
    count += static_cast<int>(sequence.size());
    return pos + sequence.size();
}

// A mouse report goes to the host in its form while its mode asks for the event.
uint8_t* PutMouseReport(uint8_t* pos, int& count) {
    const std::string report = MouseReportForHost(KeyScalar());
    return report.empty() ? pos : PutSequence(report, pos, count);
}

// A paste's start reaches the host framed while the host asks for it; its end is framed
// exactly when its start was, so the host never sees an end it was not told a start of.
uint8_t* PutPasteMarker(uint16_t key, uint8_t* pos, int& count) {
    const bool start = key == kPasteStartKey;
    const bool framed = start ? termState.BracketedPaste != 0 : localState.PasteFramed != 0;
    localState.PasteFramed = start && framed;
    if (!framed) return pos;
    return PutSequence(start ? "\x1b[200~" : "\x1b[201~", pos, count);
}

bool PutKey(uint16_t key, uint8_t*& pos, int& count);

// The character EscapeKey names, typed: it opens the escape command line.
bool IsEscapeKey(uint16_t key) {
    const uint16_t escapeKey = *localLink.escapeKey;
    return escapeKey != 0 && !IsExtendedKey(key) && (key & 0xFF) == escapeKey;
}

// An extended key the key map gives no sequence: its macro; without one, an Alt combination
// with the VT220 map goes out as ESC and the key. False when the key ends the session.
bool PutOtherExtendedKey(uint16_t key, uint8_t*& pos, int& count) {
    const bool shifted = ShiftHeld() != 0;
    const MacroResult result = RunMacroKey(key >> 8, pos, count);
    if (result == MacroResult::kEndSession) return false;
    if (result == MacroResult::kDone || !CurrentMap().altSendsEscape) return true;
    const uint16_t plain = KeyWithoutAlt(key, shifted);
    if (!plain) return true;
    pos = kanji::SendByte(*localLink.kanjiCode, localState.KanjiSend, kEsc, pos, count);
    return PutKey(plain, pos, count);  // a key without Alt, which has no macro
}

// A lead byte: the trail byte is the next keystroke, waited for. typed: the character as
// typed, where code page 932's form of it differs (0: none).
uint8_t* PutDoubleByte(uint8_t lead, uint32_t typed, uint8_t* pos, int& count) {
    const uint16_t code = *localLink.kanjiCode;
    const uint8_t trail = KeyRead() & 0xFF;
    return kanji::SendPair(code, localState.KanjiSend, lead, trail, pos, count, typed);
}

// Enter sends CR LF, Ctrl+Space a NUL.
uint8_t* PutSingleByte(uint8_t c, uint32_t typed, uint8_t* pos, int& count) {
    const uint16_t code = *localLink.kanjiCode;
    if (c == 0x0D) {
        pos = kanji::SendByte(code, localState.KanjiSend, 0x0D, pos, count);
        return kanji::SendByte(code, localState.KanjiSend, 0x0A, pos, count);
    }
    if (c == 0x20 && CtrlHeld()) c = 0x00;
    return kanji::SendByte(code, localState.KanjiSend, c, pos, count, typed);
}

// One keystroke by the key map; false when the key ends the session.
bool PutKey(uint16_t key, uint8_t*& pos, int& count) {
    const uint8_t character = key & 0xFF;
    const uint32_t typed = KeyScalar();
    SequenceRoom room;
    if (key == kUnicodeKey) {
        pos = kanji::SendScalar(*localLink.kanjiCode, localState.KanjiSend, typed, pos, count);
    } else if (key == kPasteStartKey || key == kPasteEndKey) {
        pos = PutPasteMarker(key, pos, count);
    } else if (key == kMouseKey) {
        pos = PutMouseReport(pos, count);
    } else if (IsEscapeKey(key)) {
        return RunEscapeCommand(pos, count);
    } else if (const std::string_view sequence = SequenceOf(key, room); !sequence.empty()) {
        pos = PutSequence(sequence, pos, count);
    } else if (IsExtendedKey(key)) {
        return PutOtherExtendedKey(key, pos, count);
    } else if (kanji::IsSjisLead(character)) {
        pos = PutDoubleByte(character, typed, pos, count);
    } else {
        pos = PutSingleByte(character, typed, pos, count);
    }
    return true;
}

}  // namespace

bool IsExtendedKey(uint16_t key) {
    const uint8_t character = key & 0xFF;
    return character == 0x00 || (character == 0xE0 && (key >> 8) != 0);
}

// A leave key ends the session wherever it was read: here, or in a local command a key ran, or
// in a wait of the output interpreter.
int16_t TranslateKeys(uint8_t* buffer, int limit) {
    int count = 0;
    uint8_t* pos = buffer;
    // A file send started by a macro key holds the keys after it until it has ended.
    while (!LeaveRequested() && !FileSendRunning() && KeyAvailable()) {
        if (count >= limit) break;  // the rest waits in the BIOS buffer for the next turn
        const uint16_t key = KeyRead();
        if (!LeaveRequested() && !PutKey(key, pos, count)) return -1;
    }
    return LeaveRequested() ? -1 : static_cast<int16_t>(count);
}
