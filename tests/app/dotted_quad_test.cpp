// A host text read as an address: trimming, the parts and their numbers, the arithmetic.
#include "app/dotted_quad.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Dotted(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 0xFF) + "." +
           std::to_string(a >> 8 & 0xFF) + "." + std::to_string(a & 0xFF);
}

TEST(DottedQuad, HostTexts) {
    const struct {
        const char* text;
        const char* address;
    } cases[] = {
        {"192.168.100.200", "192.168.100.200"},
        {"192.168.100.2001", "192.168.100.200"},     // only 15 characters count
        {" \t192.168.100.2009", "192.168.100.200"},  // counted after the leading blanks
        {"3com", "3.0.0.0"},
        {"10.1", "10.1.0.0"},
        {"1.2.3.4.5", "1.2.3.4"},
        {"1.2.3.4 9", "1.2.3.4"},
        {"1..2...3.4", "1.2.3.4"},  // a run of dots is one separator
        {"1. 2.+3.  4\r\n", "1.2.3.4"},
        {"1.2.3\t4", "1.2.3.0"},  // the third part ends at a dot only
        {"", "0.0.0.0"},
        {"x.y.z.w", "0.0.0.0"},
        {"300.1.2.3", "44.1.2.3"},  // a modulo 256
        {"1.256.0.0", "2.0.0.0"},   // b modulo 65536 carries into a
        {"1.-1.0.0", "0.255.0.0"},
        {"1.2.3.300", "1.2.4.44"},  // c and d are added as they are
    };
    for (const auto& c : cases) EXPECT_EQ(Dotted(ParseDottedQuad(c.text)), c.address) << c.text;
}

}  // namespace
