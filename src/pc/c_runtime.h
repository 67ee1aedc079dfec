// What the programs take from the C run time rather than from DOS: the decimal conversion of
// atol, shared by the command line, the address parser and the network configuration file.
#pragma once

#include <cstdint>

namespace pc {

// Leading blanks and tabs, one optional sign, then decimal digits up to the first other
// character; 0 without digits. The value wraps modulo 2^32, so callers keep the low bits they
// need.
inline uint32_t LeadingDecimal(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    uint32_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) number = number * 10 + uint32_t(*text - '0');
    return negative ? 0u - number : number;
}

}  // namespace pc
