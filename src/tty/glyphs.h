// How each code page 932 character of the PC screen looks on a UTF-8 terminal.
#pragma once

#include <cstdint>

#include "kanji/sjis.h"
#include "kanji/unicode.h"

namespace tty {

struct Glyph {
    char utf8[2 * kanji::kUtf8Max] = {};  // one character, or a placeholder per cell
    uint8_t length = 0;                   // bytes in utf8
    uint8_t cells = 1;  // columns on the PC screen: 1, or 2 for a double-byte character
    // False where a terminal may give the character another width than its cells (Unicode's
    // ambiguous width, symbols, the PC's control glyphs): the renderer then places the cursor
    // itself after it.
    bool hostWidthSure = true;
};

// The glyph of one byte in its own cell: ASCII, half-width katakana, the PC's glyphs for the
// control bytes 01h-1Fh and 7Fh (00h shows as a blank), and for any other byte the
// placeholder U+FFFD.
const Glyph& SingleByteGlyph(uint8_t byte);
// The glyph of a lead byte followed by a trail byte; nullptr when the bytes are not a lead
// and a trail byte. A pair that code page 932 does not define still takes its two cells and
// shows a placeholder in each.
const Glyph* DoubleByteGlyph(uint8_t lead, uint8_t trail);
// The glyph of a character the PC screen holds whole (Cell::held) in cells 1 or 2: its
// width on the terminal is unsure unless it is ASCII or of a block every terminal draws wide.
Glyph HeldCharacterGlyph(uint32_t scalar, uint8_t cells);

}  // namespace tty
