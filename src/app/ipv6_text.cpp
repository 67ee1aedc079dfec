#include "app/ipv6_text.h"

#include <cstring>

namespace {

constexpr char kAddressCharacters[] = "0123456789abcdefABCDEF:.";

}  // namespace

bool IsIpv6Address(const char* hostText) {
    const char* text = hostText;
    size_t length = std::strlen(text);
    if (length >= 2 && text[0] == '[' && text[length - 1] == ']') {
        ++text;
        length -= 2;
    }
    const char* zone = static_cast<const char*>(std::memchr(text, '%', length));
    const size_t addressLength = zone != nullptr ? static_cast<size_t>(zone - text) : length;
    if (std::strspn(text, kAddressCharacters) < addressLength) return false;
    int colons = 0;
    for (size_t i = 0; i < addressLength; ++i) colons += text[i] == ':';
    return colons >= 2;
}
