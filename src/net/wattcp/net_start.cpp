// The network start-up, and the name look-up of the session.
#include <strings.h>

#include <cctype>

#include "net/transport.h"
#include "net/wattcp/bootp.h"
#include "net/wattcp/config_file.h"
#include "net/wattcp/dns.h"
#include "net/wattcp/messages.h"
#include "net/wattcp/packet_driver.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "pc/dos.h"
#include "pc/screen.h"

namespace {

using wattcp::StackPrint;
using wattcp::stackSettings;

// Differs from the 1 of HaltProgram, so the exit code tells a failed BOOTP from a missing packet
// driver.
constexpr int kBootpFailedExit = 3;

// Four decimal numbers of 0 to 255 joined by dots, nothing else.
bool ParseStrictDottedQuad(const char* text, uint32_t* address) {
    uint32_t result = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.') return false;
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        uint32_t value = 0;
        for (int digits = 0; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++digits) {
            value = value * 10 + static_cast<uint32_t>(*p - '0');
            // digits counts from 0, so a fourth digit is refused even when the value is small:
            // "0001" fails here, as does 256.
            if (digits >= 3 || value > 255) return false;
        }
        result = result << 8 | value;
    }
    if (*p != '\0') return false;
    *address = result;
    return true;
}

// After "Configuring through BOOTP" (announced) a success ends the line. A failure's message
// starts a line of its own, whether after the announcement or after a message of BOOTP's.
void ConfigureThroughBootp(bool announced) {
    if (wattcp::RunBootp()) {
        if (announced) StackPrint("\n\r");
        return;
    }
    uint8_t row = 0, column = 0;
    pc::BiosGetCursor(row, column);
    if (column != 0) StackPrint("\n\r");
    StackPrint("BOOTP failed\n\r");
    pc::DosExit(kBootpFailedExit);
}

bool IsLocalhost(const char* name) {
    return strcasecmp(name, "localhost") == 0 || strcasecmp(name, "localhost.") == 0;
}

// The name's address, 0 when it has none.
uint32_t ResolveIpv4(const char* name) {
    uint32_t address = 0;
    if (ParseStrictDottedQuad(name, &address)) return address;
    // Where the device has an address of this machine, localhost is it, as 127.0.0.1 is.
    const uint32_t thisMachine = wattcp::ThisMachineAddress();
    if (thisMachine != 0 && IsLocalhost(name)) return thisMachine;
    return wattcp::LookUpName(name);
}

}  // namespace

// Brings the network up in a fixed order: driver, stack, settings file, BOOTP if wanted, then the
// address. It returns only on success, with 1; the failures handled here end the program.
int NetStart() {
    const wattcp::PacketDriver* driver = wattcp::FindPacketDriver();
    if (driver == nullptr) {
        StackPrint("NO PACKET DRIVER FOUND\r\n");
        wattcp::HaltProgram();
    }
    wattcp::StartStack(*driver);
    wattcp::BeginStartupBreakChecks();
    pc::DosRegisterExitHandler(NetShutdown);
    // Set before the file is read, because an address value there may be a host name, which
    // without this hook would give 0.0.0.0.
    wattcp::configNameLookUp = wattcp::LookUpName;
    const bool configFound = wattcp::ReadNetworkConfig();
    if (!configFound) {
        StackPrint("WATTCP.CFG not found\n\r");
        StackPrint("Configuring through BOOTP");
        stackSettings.bootpOn = true;
    }
    wattcp::CheckStartupBreak();
    // Also on when the file was found and its MY_IP value starts with "B" or "b"; nothing was
    // announced then, so a success prints no line end.
    if (stackSettings.bootpOn) ConfigureThroughBootp(!configFound);
    wattcp::ApplyStackAddress();
    wattcp::CheckStartupBreak();
    wattcp::EndStartupBreakChecks();
    return 1;
}

// The stack is IPv4 only: one address at most.
int ResolveHost(char* name, HostAddress* found, int max) {
    for (char* p = name; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            *p = '\0';
            break;
        }
    }
    if (max < 1) return 0;
    *found = Ipv4Address(ResolveIpv4(name));
    return found->ipv4 != 0 ? 1 : 0;
}
