// The terminal's modes and scroll region, changed by the host's control sequences.
#pragma once

#include <cstdint>

#include "term/console.h"

// One byte per screen column (index 0 is column 1); 1 marks a stop. Null outside a session.
extern uint8_t* TabStops;
extern ScreenWindow ScrollRegion;  // left column always 1, right column Columns
extern uint16_t AutoWrap;          // 1: deferred wrap at the last column
extern uint16_t OriginMode;        // 1: absolute addressing relative to ScrollRegion
extern uint16_t AppCursorKeys;     // 1: the cursor keys send ESC O x

struct SavedCursorRecord {
    CursorPos pos;
    uint8_t attribute;
    uint16_t autoWrap;
    uint16_t originMode;
    uint16_t valid;
};
extern SavedCursorRecord SavedCursor;
