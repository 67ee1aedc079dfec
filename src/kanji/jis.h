// The arithmetic between JIS X 0208 and Shift-JIS. EUC-JP is the JIS code with 80h added to
// each byte.
#pragma once

#include <cstdint>

namespace kanji {

// A JIS X 0208 code (first byte high) to Shift-JIS (lead byte high); 0 when not valid.
uint16_t JisToSjis(uint16_t jis);
// Shift-JIS (lead byte high) to JIS X 0208 (first byte high); 0 when not a valid pair.
uint16_t ShiftJisToJis(uint16_t sjis);

}  // namespace kanji
