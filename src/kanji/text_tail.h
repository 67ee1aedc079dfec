// The host's text at the end of bytes that may begin with others (what a cut-short ZMODEM
// subpacket leaves before the host's prompt).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanji {

// Where the text that ends bytes[0, length) begins in the Kanji code: after the last byte that
// is part of no character of that code (a control, a byte or pair no character has, a
// character cut short). length when the bytes end in such a byte.
size_t TrailingTextStart(uint16_t code, const uint8_t* bytes, size_t length);

}  // namespace kanji
