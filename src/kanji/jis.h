// The arithmetic between JIS X 0208 and Shift-JIS. EUC-JP is the JIS code with 80h added to
// each byte.
#pragma once

#include <cstdint>

namespace kanji {

// A JIS X 0208 code (first byte high) to Shift-JIS (lead byte high); 0 when not valid. Inline:
// the text runs of EUC and JIS convert every character through it.
constexpr uint16_t JisToSjis(uint16_t jis) {
    const unsigned j1 = jis >> 8;
    const unsigned j2 = jis & 0xFF;
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    unsigned s1 = ((j1 - 0x21) >> 1) + 0x81;
    if (s1 > 0x9F) s1 += 0x40;
    unsigned s2;
    if (j1 & 1) {
        s2 = j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20;
    } else {
        s2 = j2 + 0x7E;
    }
    return static_cast<uint16_t>(s1 << 8 | s2);
}
// Shift-JIS (lead byte high) to JIS X 0208 (first byte high); 0 when not a valid pair.
uint16_t ShiftJisToJis(uint16_t sjis);

}  // namespace kanji
