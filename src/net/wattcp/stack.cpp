// lwIP run from the session loop's one thread: one interface over the packet driver (Ethernet
// with ARP, or a serial line's bare IP packets), our own routing by the route table, the frame
// path (IPv6 dropped, the hook first), the waits, the break check of the start-up and the ICMP
// reports.
#include "net/wattcp/stack.h"

#include <lwip/etharp.h>
#include <lwip/inet_chksum.h>
#include <lwip/init.h>
#include <lwip/ip4.h>
#include <lwip/ip4_addr.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/priv/tcp_priv.h>
#include <lwip/raw.h>
#include <lwip/sys.h>
#include <lwip/tcp.h>
#include <lwip/timeouts.h>
#include <netif/ethernet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "net/wattcp/isn.h"
#include "net/wattcp/lwip_address.h"
#include "net/wattcp/messages.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/wire.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "tunables.h"

namespace wattcp {

namespace {

constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeArp = 0x0806;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;
constexpr uint8_t kProtocolUdpLite = 136;
constexpr int kEthernetHeader = 14;
// The largest IP packet on either kind of link: an Ethernet frame's, and the serial line's.
constexpr int kEthernetMtu = 1500;
constexpr int kMinimumMtu = 68;  // what every IPv4 link must carry whole
constexpr int kTcpIpHeaders = 40;
constexpr uint32_t kLoopbackNet = 0x7F000000;
constexpr uint32_t kLoopbackHost = 0x7F000001;
constexpr uint32_t kClassAMask = 0xFF000000;
constexpr int kMaxFrame = kEthernetHeader + kEthernetMtu;

netif theNetif;
const PacketDriver* driver = nullptr;  // while the stack is up
// A serial line's frames are bare IP packets: no link header, no ARP.
bool SerialLine() {
    return driver->driverClass == kClassSerialLine;
}
int LinkHeader() {
    return SerialLine() ? 0 : kEthernetHeader;
}
bool (*frameHook)(const uint8_t* frame, int length) = nullptr;
raw_pcb* icmpPcb = nullptr;
bool startingUp = false;  // NetStart's waits check for a break
// The last machine found claiming the own address, and whether it is still to be reported.
uint8_t conflictMac[ETH_HWADDR_LEN];
bool conflictToReport = false;
std::vector<pollfd> pollFds;  // StackPoll's, reused

// The interface's output: broadcasts as lwIP sends them, everything else to the next hop of the
// route table (the IP header keeps the real destination).
err_t RouteOutput(netif* n, pbuf* p, const ip4_addr_t* destination) {
    if (ip4_addr_isbroadcast(destination, n) || ip4_addr_ismulticast(destination)) {
        return etharp_output(n, p, destination);
    }
    const uint32_t hop = NextHop(FromIp4(destination));
    if (hop == 0) return ERR_RTE;
    const ip4_addr_t next = ToIp4(hop);
    // etharp_query, not etharp_output: the latter replaces an off-subnet hop with the
    // interface's own gateway, which this stack leaves unset.
    return etharp_query(n, &next, p);
}

// The serial line's output: every packet goes to the one peer on the line, but only towards
// destinations the route table reaches, as on Ethernet.
err_t SerialOutput(netif* n, pbuf* p, const ip4_addr_t* destination) {
    const bool broadcast =
        ip4_addr_isbroadcast(destination, n) || ip4_addr_ismulticast(destination);
    if (!broadcast && NextHop(FromIp4(destination)) == 0) return ERR_RTE;
    return n->linkoutput(n, p);
}

err_t LinkOutput(netif*, pbuf* p) {
    if (p->next == nullptr) {
        return driver->send(static_cast<const uint8_t*>(p->payload), p->len) ? ERR_OK : ERR_IF;
    }
    uint8_t frame[kMaxFrame];
    const u16_t length = pbuf_copy_partial(p, frame, sizeof frame, 0);
    return driver->send(frame, length) ? ERR_OK : ERR_IF;
}

uint8_t cardAddress[6];

err_t InitInterface(netif* n) {
    n->name[0] = 'p';
    n->name[1] = 'd';
    n->linkoutput = LinkOutput;
    n->mtu = kEthernetMtu;
    if (SerialLine()) {
        n->output = SerialOutput;
        n->hwaddr_len = 0;
        n->flags = 0;
        return ERR_OK;
    }
    n->output = RouteOutput;
    n->hwaddr_len = ETH_HWADDR_LEN;
    std::copy(cardAddress, cardAddress + ETH_HWADDR_LEN, n->hwaddr);
    n->flags = NETIF_FLAG_BROADCAST | NETIF_FLAG_ETHARP | NETIF_FLAG_ETHERNET;
    return ERR_OK;
}

enum class Carries { kIpv4, kIpv6, kOther };

// What a frame carries: by its EtherType on Ethernet, by the IP version on a serial line.
Carries FrameCarries(const uint8_t* frame) {
    if (SerialLine()) {
        const int version = frame[0] >> 4;
        return version == 4 ? Carries::kIpv4 : version == 6 ? Carries::kIpv6 : Carries::kOther;
    }
    const uint16_t etherType = ReadBe16(frame + 12);
    return etherType == kEtherTypeIpv4   ? Carries::kIpv4
           : etherType == kEtherTypeIpv6 ? Carries::kIpv6
                                         : Carries::kOther;
}

// Nothing here uses UDP-Lite, and lwIP aborts the program on a UDP-Lite checksum coverage
// far beyond the packet's length.
bool IsUdpLite(const uint8_t* packet, int length) {
    constexpr int kProtocolOffset = 9;
    return length > kProtocolOffset && packet[kProtocolOffset] == kProtocolUdpLite;
}

// lwIP reads an IPv4 header's length field before it checks that the frame holds a header.
bool ShorterThanIpv4Header(int length) {
    constexpr int kIpv4HeaderMin = 20;
    return length < kIpv4HeaderMin;
}

bool IsLoopback(uint32_t address) {
    return (address & kClassAMask) == kLoopbackNet;
}

uint32_t OwnAddress() {
    return FromIp4(netif_ip4_addr(&theNetif));
}

// An ARP packet whose sender is another machine with the own address: kept for the report.
// lwIP goes on with it (it only adds the pair to its table).
void NoteAddressClaim(const uint8_t* frame, int length) {
    constexpr int kSenderMac = kEthernetHeader + 8;
    constexpr int kSenderIp = kSenderMac + ETH_HWADDR_LEN;
    if (length < kSenderIp + 4) return;
    const uint32_t claimed = ReadBe32(frame + kSenderIp);
    const uint8_t* mac = frame + kSenderMac;
    if (claimed == 0 || claimed != OwnAddress() ||
        std::equal(mac, mac + ETH_HWADDR_LEN, cardAddress))
        return;
    if (std::equal(mac, mac + ETH_HWADDR_LEN, conflictMac)) return;  // reported already
    std::copy(mac, mac + ETH_HWADDR_LEN, conflictMac);
    conflictToReport = true;
}

// IPv4 that claims to come from the loopback net or from the own address: nothing on the wire
// may send it, and lwIP's answer would take its loopback path.
bool FromLoopbackOrSelf(const uint8_t* packet, int length) {
    constexpr int kSourceOffset = 12;
    if (length < kSourceOffset + 4) return false;
    const uint32_t source = ReadBe32(packet + kSourceOffset);
    return IsLoopback(source) || (source != 0 && source == OwnAddress());
}

// --- ICMP reports ---

const char* const kUnreachable[] = {"Network Unreachable",
                                    "Host Unreachable",
                                    "Protocol Unreachable",
                                    "Port Unreachable",
                                    "Fragmentation needed and DF set",
                                    "Source Route Failed"};
const char* const kRedirect[] = {"Redirect for Network", "Redirect for Host",
                                 "Redirect for TOS and Network", "Redirect for TOS and Host"};
const char* const kTimeExceeded[] = {"TTL exceeded in transit", "Frag ReAsm time exceeded"};

template <size_t N>
const char* Pick(const char* const (&texts)[N], uint8_t code) {
    return code < N ? texts[code] : nullptr;
}

const char* IcmpText(uint8_t type, uint8_t code) {
    switch (type) {
        case 3:
            return Pick(kUnreachable, code);
        case 4:
            return "Source Quench";
        case 5:
            return Pick(kRedirect, code);
        case 11:
            return Pick(kTimeExceeded, code);
        case 12:
            return "IP Parameter problem";
        case 13:
            return "Timestamp message";
        case 14:
            return "Timestamp reply";
        case 15:
            return "Info requested";
        case 16:
            return "Info reply";
        default:
            return nullptr;
    }
}

// A destination-unreachable report quotes the IP header and the first 8 bytes of the segment
// that caused it: the TCP connection with those ports and that far end is given up.
void AbortReportedConnection(const uint8_t* quoted, int length) {
    constexpr uint8_t kTcp = 6;
    if (length < 20 || quoted[9] != kTcp) return;
    const int headerLength = (quoted[0] & 0x0F) * 4;
    if (length < headerLength + 4) return;
    const uint32_t remote = ReadBe32(quoted + 16);
    const uint16_t localPort = ReadBe16(quoted + headerLength);
    const uint16_t remotePort = ReadBe16(quoted + headerLength + 2);
    for (tcp_pcb* pcb = tcp_active_pcbs; pcb != nullptr; pcb = pcb->next) {
        if (pcb->local_port == localPort && pcb->remote_port == remotePort &&
            FromIp4(ip_2_ip4(&pcb->remote_ip)) == remote) {
            tcp_abort(pcb);
            return;
        }
    }
}

// Sees every ICMP message addressed to us, from its IP header on; lets lwIP go on with it
// (echo requests are answered there) unless its checksum is wrong.
u8_t IcmpReceived(void*, raw_pcb*, pbuf* p, const ip_addr_t*) {
    uint8_t packet[kEthernetMtu];
    const int length = pbuf_copy_partial(p, packet, sizeof packet, 0);
    const int headerLength = (packet[0] & 0x0F) * 4;
    const int icmpLength = length - headerLength;
    if (icmpLength < 8) return 0;
    const uint8_t* icmp = packet + headerLength;
    if (inet_chksum(icmp, static_cast<u16_t>(icmpLength)) != 0) {
        StackPrint("ICMP received with bad checksum\n\r");
        pbuf_free(p);
        return 1;
    }
    const char* text = IcmpText(icmp[0], icmp[1]);
    if (text == nullptr) return 0;
    StackPrint("\n\rICMP: ");
    StackPrint(text);
    StackPrint("\n\r");
    constexpr uint8_t kDestinationUnreachable = 3;
    if (icmp[0] == kDestinationUnreachable) AbortReportedConnection(icmp + 8, icmpLength - 8);
    return 0;
}

void OnBreakDuringStartUp() {
    StackPrint("\n\rTerminating program\n\r");
    StackPrint("\r\nabnormal program termination\r\n");
    pc::DosExit(3);  // NetShutdown gives the driver back
}

// What the connections were given since the last poll goes out now, one tcp_output each: the
// pieces written one after another during a turn of the loop have filled whole segments.
void SendWritten() {
    for (tcp_pcb* pcb = tcp_active_pcbs; pcb != nullptr; pcb = pcb->next) {
        if (pcb->unsent != nullptr) tcp_output(pcb);
    }
}

// The device's descriptors join the terminal's waits; what was written goes out before any.
void FillDevice(std::vector<pollfd>& fds, int* timeoutMs) {
    SendWritten();
    if (driver) driver->fillPoll(fds, timeoutMs);
}

void ServiceDevice(const pollfd* fds, int count) {
    if (driver) driver->service(fds, count);
}

const tty::PollSource kDeviceSource = {FillDevice, ServiceDevice};

bool lwipStarted = false;

void StartLwip() {
    if (lwipStarted) return;
    lwipStarted = true;
    // The first local port is drawn from rand() inside lwip_init.
    std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getpid()));
    DrawIsnKey();
    lwip_init();
}

[[noreturn]] void HaltAfterOpen(const char* message) {
    driver->release();
    driver = nullptr;
    StackPrint(message);
    HaltProgram();
}

}  // namespace

void StartStack(const PacketDriver& device) {
    if (device.driverClass != kClassEthernet && device.driverClass != kClassSerialLine) {
        StackPrint("ERROR: only ethernet packet drivers allowed\n\r");
        HaltProgram();
    }
    const int error = device.open();
    if (error == kDriverRefusesStack) {
        StackPrint("ERROR initializing packet driver\n\r");
        HaltProgram();
    }
    if (error != 0) {
        char message[64];
        std::snprintf(message, sizeof message, "ERROR # 0x%02X accessing packet driver\n\r",
                      static_cast<unsigned>(error));
        StackPrint(message);
        HaltProgram();
    }
    driver = &device;
    if (!device.readAddress(cardAddress)) HaltAfterOpen("ERROR # reading ethernet address\n\r");
    std::fill(conflictMac, conflictMac + ETH_HWADDR_LEN, 0);
    conflictToReport = false;
    stackSettings.Reset(cardAddress);
    StartLwip();
    if (netif_add(&theNetif, IP4_ADDR_ANY4, IP4_ADDR_ANY4, IP4_ADDR_ANY4, nullptr, InitInterface,
                  SerialLine() ? ip4_input : ethernet_input) == nullptr) {
        HaltAfterOpen("ERROR initializing packet driver\n\r");
    }
    netif_set_default(&theNetif);
    netif_set_up(&theNetif);
    netif_set_link_up(&theNetif);
    icmpPcb = raw_new(IP_PROTO_ICMP);
    if (icmpPcb) raw_recv(icmpPcb, IcmpReceived, nullptr);
    pc::DosSetPollSource(&kDeviceSource);
}

void StopStack() {
    if (driver == nullptr) return;
    pc::DosSetPollSource(nullptr);
    if (icmpPcb) raw_remove(icmpPcb);
    icmpPcb = nullptr;
    netif_remove(&theNetif);
    frameHook = nullptr;
    const PacketDriver* device = driver;
    driver = nullptr;
    if (!device->release()) StackPrint("ERROR releasing packet driver for IP\n\r");
}

int StackDriverClass() {
    return driver->driverClass;
}

netif& StackInterface() {
    return theNetif;
}

void DeliverFrame(const uint8_t* frame, int length) {
    if (driver == nullptr) return;
    const int header = LinkHeader();
    if (length <= header || length > header + kEthernetMtu) return;
    const Carries carries = FrameCarries(frame);
    // A serial line carries IPv4 alone; Ethernet also ARP.
    if (carries == Carries::kIpv6 || (carries == Carries::kOther && SerialLine())) return;
    const uint8_t* packet = frame + header;
    const int packetLength = length - header;
    if (carries == Carries::kIpv4 &&
        (ShorterThanIpv4Header(packetLength) || IsUdpLite(packet, packetLength) ||
         FromLoopbackOrSelf(packet, packetLength))) {
        return;
    }
    if (carries == Carries::kIpv4 && frameHook && frameHook(frame, length)) return;
    if (!SerialLine() && ReadBe16(frame + 12) == kEtherTypeArp) NoteAddressClaim(frame, length);
    pbuf* p = pbuf_alloc(PBUF_RAW, static_cast<u16_t>(length), PBUF_RAM);
    if (p == nullptr) return;
    pbuf_take(p, frame, static_cast<u16_t>(length));
    if (theNetif.input(p, &theNetif) != ERR_OK) pbuf_free(p);
}

void SetFrameHook(bool (*hook)(const uint8_t* frame, int length)) {
    frameHook = hook;
}

void StackPoll() {
    if (driver == nullptr) return;
    SendWritten();
    pollFds.clear();
    int timeoutMs = 0;
    driver->fillPoll(pollFds, &timeoutMs);
    if (!pollFds.empty() && poll(pollFds.data(), pollFds.size(), 0) < 0) {
        for (pollfd& p : pollFds) p.revents = 0;
    }
    driver->service(pollFds.data(), static_cast<int>(pollFds.size()));
    sys_check_timeouts();
}

void StackWait(int timeoutMs) {
    if (startingUp) CheckStartupBreak();
    const u32_t next = sys_timeouts_sleeptime();
    if (next != SYS_TIMEOUTS_SLEEPTIME_INFINITE &&
        (timeoutMs < 0 || next < static_cast<u32_t>(timeoutMs))) {
        timeoutMs = static_cast<int>(next);
    }
    pc::DosWait(timeoutMs);  // the device is serviced inside, through the poll source
    if (startingUp) CheckStartupBreak();
    sys_check_timeouts();
}

uint32_t StackClock() {
    return static_cast<uint32_t>(pc::DosMilliseconds());
}

void ApplyStackAddress() {
    const ip4_addr_t address = ToIp4(stackSettings.myIp);
    const ip4_addr_t mask = ToIp4(stackSettings.netmask);
    netif_set_addr(&theNetif, &address, &mask, IP4_ADDR_ANY4);
}

uint32_t SendableAddress(uint32_t destination) {
    if (destination == kLoopbackHost) return ThisMachineAddress();
    if (destination == 0 || IsLoopback(destination) || destination == OwnAddress()) return 0;
    return destination;
}

uint32_t ThisMachineAddress() {
    return driver ? driver->thisMachine : 0;
}

void OfferMss(uint16_t mss) {
    const int mtu = mss == 0 ? kEthernetMtu : mss + kTcpIpHeaders;
    theNetif.mtu = static_cast<u16_t>(std::clamp(mtu, kMinimumMtu, kEthernetMtu));
}

uint32_t NextHop(uint32_t destination) {
    const uint32_t mask = stackSettings.netmask;
    if ((destination & mask) == (stackSettings.myIp & mask)) return destination;
    for (int i = 0; i < stackSettings.routeCount; ++i) {
        const Route& r = stackSettings.routes[i];
        if ((destination & r.mask) == (r.subnet & r.mask)) return r.gateway;
    }
    return 0;
}

bool FindLinkAddress(uint32_t hop, int waitMs) {
    if (SerialLine()) return true;  // the one peer on the line takes every packet
    const ip4_addr_t address = ToIp4(hop);
    const auto known = [&address] {
        eth_addr* ethernet = nullptr;
        const ip4_addr_t* ip = nullptr;
        return etharp_find_addr(&theNetif, &address, &ethernet, &ip) >= 0;
    };
    const Deadline end = Deadline::In(static_cast<uint32_t>(waitMs));
    while (!known()) {
        if (end.Passed()) return false;
        // A query, not a bare request: its pending entry takes the answer in even while the
        // own address is 0.0.0.0 (lwIP learns from no other ARP then).
        etharp_query(&theNetif, &address, nullptr);
        const Deadline retry = Deadline::In(tunables::kArpRetryMs);
        while (!known() && !retry.Passed() && !end.Passed()) StackWait(retry.SoonerLeftMs(end));
    }
    return true;
}

void AskNextHopAgain(uint32_t destination) {
    const uint32_t hop = NextHop(destination);
    if (hop == 0) return;
    const ip4_addr_t address = ToIp4(hop);
    etharp_request(&theNetif, &address);
}

bool TakeAddressConflict(uint8_t mac[6]) {
    if (!conflictToReport) return false;
    conflictToReport = false;
    std::copy(conflictMac, conflictMac + ETH_HWADDR_LEN, mac);
    return true;
}

void CheckStartupBreak() {
    pc::DosCheckTermination();  // an interrupt from outside reaches OnBreakDuringStartUp
    if (pc::BreakKeyWaiting()) OnBreakDuringStartUp();
}

void BeginStartupBreakChecks() {
    startingUp = true;
    pc::DosSetBreakHandler(OnBreakDuringStartUp);
}

void EndStartupBreakChecks() {
    startingUp = false;
}

}  // namespace wattcp

// lwIP's clock in a NO_SYS build.
u32_t sys_now(void) {
    return wattcp::StackClock();
}
