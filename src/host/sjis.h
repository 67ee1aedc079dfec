// Shift-JIS (code page 932) <-> Unicode through iconv's CP932.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// UTF-8 of one double-byte character; empty when the pair is not a character.
std::string SjisPairToUtf8(uint8_t lead, uint8_t trail);
// UTF-8 of one single byte (ASCII, half-width katakana); empty when it is not a character.
std::string SjisByteToUtf8(uint8_t byte);
// The code page 932 bytes of one UTF-8 character: 1 or 2 bytes stored in out, 0 when the
// character has no Shift-JIS form.
int Utf8ToSjis(const char* utf8, size_t length, uint8_t out[2]);

}  // namespace host
