#include "local/keyboard.h"

#include <cstring>

#include "local/local_link.h"
#include "term/console.h"
#include "term/shift_jis.h"
#include "term/term_link.h"
#include "term/terminal_state.h"

uint16_t JisKanjiIn = 0;

namespace {

// The keys with a sequence of their own, by enhanced-BIOS scan code; the same from the
// numeric pad and from the grey cursor block. Only the arrows follow AppCursorKeys.
struct KeySequence {
    uint8_t scanCode;
    const char* normal;
    const char* appCursor;  // null: the same as normal
};
constexpr KeySequence kKeyTable[] = {
    {0x48, "\x1b[A", "\x1bOA"},  // Up
    {0x50, "\x1b[B", "\x1bOB"},  // Down
    {0x4D, "\x1b[C", "\x1bOC"},  // Right
    {0x4B, "\x1b[D", "\x1bOD"},  // Left
    {0x49, "\x1b[5~", nullptr},  // PgUp
    {0x51, "\x1b[6~", nullptr},  // PgDn
    {0x52, "\x1b[2~", nullptr},  // Ins
    {0x53, "\x7f", nullptr},     // Del
};

uint8_t* Store(uint8_t* pos, int& count, const void* bytes, int length) {
    std::memcpy(pos, bytes, length);
    count += length;
    return pos + length;
}

uint8_t* StoreByte(uint8_t* pos, int& count, uint8_t byte) {
    return Store(pos, count, &byte, 1);
}

// Character 00h, or E0h from a grey key; E0h with scan code 0 is a typed character.
bool IsExtendedKey(uint16_t key) {
    const uint8_t character = key & 0xFF;
    return character == 0x00 || (character == 0xE0 && (key >> 8) != 0);
}

const KeySequence* FindTableKey(uint8_t scanCode) {
    for (const KeySequence& entry : kKeyTable) {
        if (entry.scanCode == scanCode) return &entry;
    }
    return nullptr;
}

uint8_t* CloseKanji(uint8_t* pos, int& count) {
    if (!JisKanjiIn) return pos;
    JisKanjiIn = 0;
    return PutKanjiOut(pos, count);
}

// False when the key ends the session.
bool PutExtendedKey(uint8_t scanCode, uint8_t*& pos, int& count) {
    const KeySequence* entry = FindTableKey(scanCode);
    if (!entry) return !RunMacroKey(scanCode, pos, count);
    pos = CloseKanji(pos, count);
    const char* sequence = AppCursorKeys && entry->appCursor ? entry->appCursor : entry->normal;
    pos = Store(pos, count, sequence, static_cast<int>(std::strlen(sequence)));
    return true;
}

// A lead byte: the trail byte is the next keystroke, waited for.
uint8_t* PutDoubleByte(uint8_t lead, uint8_t* pos, int& count) {
    const uint16_t code = *localLink.kanjiCode;
    if (code == kKanjiJis && !JisKanjiIn) {
        pos = PutKanjiIn(pos, count);
        JisKanjiIn = 1;
    }
    const uint8_t trail = KeyRead() & 0xFF;
    uint8_t pair[2] = {lead, trail};
    if (code != kKanjiSjis) {
        const uint16_t jis = ShiftJisToJis(lead << 8 | trail);
        const uint8_t offset = code == kKanjiEuc ? 0x80 : 0x00;
        pair[0] = static_cast<uint8_t>((jis >> 8) + offset);
        pair[1] = static_cast<uint8_t>((jis & 0xFF) + offset);
    }
    return Store(pos, count, pair, 2);
}

uint8_t* PutSingleByte(uint8_t c, uint8_t* pos, int& count) {
    pos = CloseKanji(pos, count);
    if (c == 0x0D) return Store(pos, count, "\r\n", 2);
    if (c == 0x20 && CtrlHeld()) return StoreByte(pos, count, 0x00);
    return StoreByte(pos, count, c);
}

}  // namespace

int16_t TranslateKeys(uint8_t* buffer, int limit) {
    int count = 0;
    uint8_t* pos = buffer;
    while (KeyAvailable()) {
        if (count >= limit) break;  // the rest waits in the BIOS buffer for the next turn
        const uint16_t key = KeyRead();
        const uint8_t character = key & 0xFF;
        if (IsExtendedKey(key)) {
            if (!PutExtendedKey(key >> 8, pos, count)) return -1;
        } else if (IsSjisLead(character)) {
            pos = PutDoubleByte(character, pos, count);
        } else {
            pos = PutSingleByte(character, pos, count);
        }
    }
    return static_cast<int16_t>(count);
}

uint8_t* PutKanjiIn(uint8_t* pos, int& count) {
    return Store(pos, count, "\x1b$B", 3);
}

uint8_t* PutKanjiOut(uint8_t* pos, int& count) {
    return Store(pos, count, "\x1b(J", 3);
}

uint16_t ShiftJisToJis(uint16_t sjis) {
    const uint8_t s1 = sjis >> 8;
    const uint8_t s2 = sjis & 0xFF;
    if (!IsSjisLead(s1) || !IsSjisTrail(s2)) return 0;
    const int r = s1 >= 0xA0 ? s1 - 0xC1 : s1 - 0x81;
    int first;
    int second;
    if (s2 >= 0x9F) {
        first = 2 * r + 0x22;
        second = s2 - 0x7E;
    } else {
        first = 2 * r + 0x21;
        second = s2 > 0x7E ? s2 - 0x20 : s2 - 0x1F;
    }
    return static_cast<uint16_t>(first << 8 | second);
}
