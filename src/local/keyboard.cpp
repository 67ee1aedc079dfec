#include "local/keyboard.h"

#include <cstring>

#include "kanji/sjis.h"
#include "local/local_link.h"
#include "local/local_state.h"
#include "term/console.h"
#include "term/terminal_state.h"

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

const KeySequence* FindTableKey(uint8_t scanCode) {
    for (const KeySequence& entry : kKeyTable) {
        if (entry.scanCode == scanCode) return &entry;
    }
    return nullptr;
}

// False when the key ends the session.
bool PutExtendedKey(uint8_t scanCode, uint8_t*& pos, int& count) {
    const KeySequence* entry = FindTableKey(scanCode);
    if (!entry) return !RunMacroKey(scanCode, pos, count);
    pos = kanji::SendShiftOut(localState.KanjiSend, pos, count);
    const char* sequence =
        termState.AppCursorKeys && entry->appCursor ? entry->appCursor : entry->normal;
    pos = Store(pos, count, sequence, static_cast<int>(std::strlen(sequence)));
    return true;
}

// A lead byte: the trail byte is the next keystroke, waited for.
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

}  // namespace

bool IsExtendedKey(uint16_t key) {
    const uint8_t character = key & 0xFF;
    return character == 0x00 || (character == 0xE0 && (key >> 8) != 0);
}

int16_t TranslateKeys(uint8_t* buffer, int limit) {
    int count = 0;
    uint8_t* pos = buffer;
    while (KeyAvailable()) {
        if (count >= limit) break;  // the rest waits in the BIOS buffer for the next turn
        const uint16_t key = KeyRead();
        const uint8_t character = key & 0xFF;
        const uint32_t typed = KeyScalar();
        if (key == kUnicodeKey) {
            pos = kanji::SendScalar(*localLink.kanjiCode, localState.KanjiSend, typed, pos, count);
        } else if (IsExtendedKey(key)) {
            if (!PutExtendedKey(key >> 8, pos, count)) return -1;
        } else if (kanji::IsSjisLead(character)) {
            pos = PutDoubleByte(character, typed, pos, count);
        } else {
            pos = PutSingleByte(character, typed, pos, count);
        }
    }
    return static_cast<int16_t>(count);
}
