#include "app/dotted_quad.h"

#include <cstring>

#include "pc/c_runtime.h"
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

// A missing part counts as 0.
uint32_t PartValue(const char* part) {
    return part ? pc::LeadingDecimal(part) : 0;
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
