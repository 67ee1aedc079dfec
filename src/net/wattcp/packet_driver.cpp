#include "net/wattcp/packet_driver.h"

#include <cstdlib>
#include <cstring>

namespace wattcp {

namespace {

const PacketDriver* driverForTests = nullptr;

}  // namespace

// Unset (or empty) and "slirp" give the embedded network, "tap:NAME[,MAC]" a TAP device,
// "slip:DEVICE[,BAUD][,rtscts]" a serial line.
const PacketDriver* FindPacketDriver() {
    if (driverForTests) return driverForTests;
    const char* name = std::getenv("MIVO_PKTDRV");
    if (name == nullptr || *name == '\0' || std::strcmp(name, "slirp") == 0) return &slirpDriver;
    constexpr char kTapPrefix[] = "tap:";
    if (std::strncmp(name, kTapPrefix, sizeof kTapPrefix - 1) == 0 &&
        ChooseTapDevice(name + sizeof kTapPrefix - 1)) {
        return &tapDriver;
    }
    constexpr char kSlipPrefix[] = "slip:";
    if (std::strncmp(name, kSlipPrefix, sizeof kSlipPrefix - 1) == 0 &&
        ChooseSlipLine(name + sizeof kSlipPrefix - 1)) {
        return &slipDriver;
    }
    return nullptr;
}

void UsePacketDriver(const PacketDriver* driver) {
    driverForTests = driver;
}

}  // namespace wattcp
