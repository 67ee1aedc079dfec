// The command line's port argument and a host text read as a dotted quad: text of any shape
// parses without a crash or an overrun, and the text that start-up would be given for a port or
// an address reads back as that port or address.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dotted_quad.h"
#include "app/startup.h"
#include "fuzz/support/input.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The port and the address in the input's first six bytes, written as a user writes them.
void CheckRoundTrip(fuzz_support::Input& input) {
    const uint16_t port = input.Word();
    uint8_t part[4];
    for (uint8_t& p : part) p = input.Byte();
    Check(ParsePortArgument(std::to_string(port).c_str()) == port);
    char address[16];
    std::snprintf(address, sizeof address, "%u.%u.%u.%u", part[0], part[1], part[2], part[3]);
    Check(ParseDottedQuad(address) ==
          (uint32_t{part[0]} << 24 | uint32_t{part[1]} << 16 | uint32_t{part[2]} << 8 | part[3]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::Input input(data, size);
    CheckRoundTrip(input);
    // The rest as one argument: a C string, cut at its first NUL as argv would be.
    size_t length = 0;
    const uint8_t* rest = input.Piece(input.Left(), &length);
    const std::string text(reinterpret_cast<const char*>(rest), length);
    ParsePortArgument(text.c_str());
    ParseDottedQuad(text.c_str());
    return 0;
}
