#include "app/dotted_quad.h"

#include <cstring>

#include "term/console.h"

namespace {

constexpr int kDottedQuadLimit = 15;  // "255.255.255.255"

// The next part of the text at *cursor, ended by any of the separators (skipped before it, so
// that a run of them counts as one; the one after it is cut off). Null when none is left.
char* NextPart(char** cursor, const char* separators) {
    char* part = *cursor + std::strspn(*cursor, separators);
    if (*part == '\0') return nullptr;
    char* end = part + std::strcspn(part, separators);
    *cursor = *end ? end + 1 : end;
    *end = '\0';
    return part;
}

// Leading blanks, one optional sign, the digits; 0 without digits. Wraps modulo 2^32.
uint32_t PartValue(const char* part) {
    if (!part) return 0;
    part += std::strspn(part, " \t");
    const bool negative = *part == '-';
    if (*part == '-' || *part == '+') ++part;
    uint32_t number = 0;
    for (; *part >= '0' && *part <= '9'; ++part) number = number * 10 + uint32_t(*part - '0');
    return negative ? 0u - number : number;
}

}  // namespace

uint32_t ParseDottedQuad(const char* text) {
    char copy[kDottedQuadLimit + 1];
    CopyTrimmed(copy, text, kDottedQuadLimit);
    char* cursor = copy;
    uint32_t address = 0;
    for (int shift = 24; shift > 0; shift -= 8)
        address += PartValue(NextPart(&cursor, ".")) << shift;
    return address + PartValue(NextPart(&cursor, " \t"));
}
