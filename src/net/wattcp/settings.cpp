/*
 * Holds the one settings object the stack shares and puts it back to start-up values for a given
 * card.
 */
#include "net/wattcp/settings.h"

#include <cstring>

namespace wattcp {

StackSettings stackSettings;

void StackSettings::Reset(const uint8_t cardAddress[6]) {
    *this = StackSettings{};
    // Must follow the assignment above, which zeroes mac; for the same reason cardAddress must not
    // point into this object.
    std::memcpy(mac, cardAddress, sizeof mac);
    myIp = static_cast<uint32_t>(cardAddress[2]) << 24 |
           static_cast<uint32_t>(cardAddress[3]) << 16 |
           static_cast<uint32_t>(cardAddress[4]) << 8 | cardAddress[5];
}

}  // namespace wattcp
