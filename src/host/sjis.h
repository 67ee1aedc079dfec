// Shift-JIS (code page 932) <-> Unicode: single bytes by arithmetic, double-byte characters
// through iconv's CP932.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kanji/sjis.h"

namespace host {

// The byte classes of code page 932.
using kanji::IsHalfWidthKana;
using kanji::IsSjisLead;
using kanji::IsSjisTrail;

// The longest UTF-8 form of one character.
constexpr size_t kUtf8Max = 4;

// UTF-8 of one double-byte character into out; the length, 0 when the pair is not a character.
size_t SjisPairToUtf8(uint8_t lead, uint8_t trail, char out[kUtf8Max]);
// UTF-8 of one single byte (ASCII, half-width katakana) into out; 0 when it is not a character.
// Needs no iconv.
size_t SjisByteToUtf8(uint8_t byte, char out[kUtf8Max]);
// The code page 932 bytes of one UTF-8 character: 1 or 2 bytes stored in out, 0 when the
// character has no Shift-JIS form.
int Utf8ToSjis(const char* utf8, size_t length, uint8_t out[2]);
// False when iconv could not open its CP932 conversions (no such module, no descriptor left):
// the double-byte conversions and Utf8ToSjis then always fail.
bool Cp932Available();
// Tests: opens the conversions afresh for this code set instead of CP932 (one iconv does not
// know stands for a missing module); CP932 puts them back.
void ReopenCp932ForTesting(const char* codeset);

}  // namespace host
