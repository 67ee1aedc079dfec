/*
 * Turns a Shift-JIS pair into JIS: each lead covers two first bytes, and the trail picks one.
 */
#include "kanji/jis.h"

#include "kanji/sjis.h"

namespace kanji {

uint16_t ShiftJisToJis(uint16_t sjis) {
    const uint8_t s1 = sjis >> 8;
    const uint8_t s2 = sjis & 0xFF;
    if (!IsSjisLead(s1) || !IsSjisTrail(s2)) return 0;
    // Closes the gap between lead ranges: 9Fh gives 1Eh, E0h gives 1Fh.
    const int r = s1 >= 0xA0 ? s1 - 0xC1 : s1 - 0x81;
    int first;
    int second;
    if (s2 >= 0x9F) {
        first = 2 * r + 0x22;
        second = s2 - 0x7E;
    } else {
        first = 2 * r + 0x21;
        // Trails skip 7Fh: 7Eh gives 5Fh, 80h gives 60h.
        second = s2 > 0x7E ? s2 - 0x20 : s2 - 0x1F;
    }
    return static_cast<uint16_t>(first << 8 | second);
}

}  // namespace kanji
