// What may come back from port 53. The id is taken from the input itself, so that the parser
// goes past the header. No crash, no overrun, no endless pointer chase, and never both an
// address and a failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/wattcp/dns.h"
#include "net/wattcp/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint16_t id = size >= 2 ? wattcp::ReadBe16(data) : 0;
    uint32_t address = 0;
    bool failed = false;
    if (wattcp::ParseDnsReply(data, size, id, &address, &failed) && failed) std::abort();
    return 0;
}
