#include "net/wattcp/packet_driver.h"

#include <cstdlib>
#include <cstring>

namespace wattcp {

namespace {

const PacketDriver* driverForTests = nullptr;

}  // namespace

// Unset (or empty) and "slirp" give the embedded network. A TAP device ("tap:NAME") is not
// built yet and, like any other name, finds no driver.
const PacketDriver* FindPacketDriver() {
    if (driverForTests) return driverForTests;
    const char* name = std::getenv("MIVO_PKTDRV");
    if (name == nullptr || *name == '\0' || std::strcmp(name, "slirp") == 0) return &slirpDriver;
    return nullptr;
}

void UsePacketDriver(const PacketDriver* driver) {
    driverForTests = driver;
}

}  // namespace wattcp
