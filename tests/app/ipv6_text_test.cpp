// Which host texts the IPv4-only build takes for IPv6 addresses.
#include "app/ipv6_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Ipv6Text, HostTexts) {
    const struct {
        const char* text;
        bool ipv6;
    } cases[] = {
        {"::1", true},
        {"[::1]", true},
        {"fe80::1%eth0", true},
        {"[fe80::1%eth0]", true},
        {"2001:db8::1", true},  // begins with a digit, yet no dotted quad
        {"2001:DB8:0:0:0:0:0:1", true},
        {"::ffff:10.1.2.3", true},
        {"::", true},
        {"10.1", false},
        {"3com", false},
        {"1.2.3.4.5", false},
        {"beef", false},
        {"host.example", false},
        {"host:23", false},  // one colon
        {"[::1", false},
        {"::1]", false},
        {"::g", false},
        {"[]", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsIpv6Address(c.text), c.ipv6) << c.text;
}

}  // namespace
