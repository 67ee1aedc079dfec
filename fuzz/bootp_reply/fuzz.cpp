// What a BOOTP server (or anyone on the link) may send to port 68. The transaction id and the
// hardware address are taken from the input itself, so that the vendor area is reached. No
// crash, no overrun, and the reply stays within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/wattcp/bootp.h"
#include "net/wattcp/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t mac[6] = {};
    uint32_t xid = 0;
    if (size >= 34) {
        std::memcpy(mac, data + 28, sizeof mac);
        xid = wattcp::ReadBe32(data + 4);
    }
    wattcp::BootpReply reply;
    if (!wattcp::ParseBootpReply(data, size, mac, xid, &reply)) return 0;
    if (reply.nameServerCount > 10 || reply.cookieServerCount > 10) std::abort();
    if (std::memchr(reply.hostName, '\0', sizeof reply.hostName) == nullptr) std::abort();
    return 0;
}
