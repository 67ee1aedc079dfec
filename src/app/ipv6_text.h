// Whether a host text is an IPv6 address, for the build whose stack has only IPv4.
#pragma once

// An IPv6 address in any of its written forms: hexadecimal groups and colons (two colons at
// least), perhaps an IPv4 address at its end, perhaps a zone after a % (fe80::1%eth0), perhaps
// the whole in brackets ([::1]). Host names and dotted quads hold no colon.
bool IsIpv6Address(const char* hostText);
