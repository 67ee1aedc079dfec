// The stack's settings: what WATTCP.CFG and BOOTP give it, with the values it starts with.
#pragma once

#include <cstdint>

namespace wattcp {

constexpr int kMaxRoutes = 12;
constexpr int kMaxServers = 10;         // name servers, and cookie servers
constexpr int kHostNameKept = 50;       // characters of HOSTNAME kept
constexpr int kBootpHostNameKept = 49;  // characters of a BOOTP reply's host name kept
constexpr int kDomainMax = 79;          // characters of DOMAINSLIST kept

// One route: packets for (destination & mask) == subnet go through gateway.
struct Route {
    uint32_t gateway = 0;
    uint32_t subnet = 0;
    uint32_t mask = 0;
};

// Addresses are host order, the first number of the dotted form in the most significant byte.
struct StackSettings {
    uint32_t myIp = 0;
    uint32_t netmask = 0xFFFFFE00;  // 255.255.254.0
    Route routes[kMaxRoutes];       // most specific mask first
    int routeCount = 0;
    uint32_t nameServers[kMaxServers] = {};  // asked in this order
    int nameServerCount = 0;
    uint32_t cookieServers[kMaxServers] = {};
    int cookieServerCount = 0;
    char domainsList[kDomainMax + 1] = "";
    char hostName[kHostNameKept + 1] = "";
    uint16_t sockDelay = 30;  // seconds; 0: no limit
    uint16_t mss = 1400;
    uint32_t bootpServer = 0xFFFFFFFF;
    uint16_t bootpTimeout = 30;  // seconds, BOOTP in all
    uint16_t domainTimeout = 0;  // seconds per look-up; 0: four times sockDelay
    uint16_t inactive = 0;       // seconds without a received segment; 0: off
    bool bootpOn = false;        // MY_IP b..., or no WATTCP.CFG
    uint8_t mac[6] = {};         // the card's Ethernet address (ETHIP compares with it)

    // The start-up values: own address from the last four bytes of the card's address, no
    // routes, no servers, no host name, the table's defaults.
    void Reset(const uint8_t cardAddress[6]);
};

extern StackSettings stackSettings;

}  // namespace wattcp
