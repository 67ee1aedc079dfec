// The TCP/IP stack: lwIP in the session loop's one thread, over the packet driver. Everything
// here runs from the loop: frames are fed in and timers run when the stack is polled.
#pragma once

#include <cstdint>

#include "net/wattcp/packet_driver.h"

struct netif;

namespace wattcp {

// Brings the stack up over the driver: its class checked, the device taken, its Ethernet
// address read, stackSettings reset from it, lwIP's interface added and up with the address
// 0.0.0.0 (until ApplyStackAddress). Each failure prints its message and halts the program.
void StartStack(const PacketDriver& driver);
// Takes the interface away and gives the device back ("ERROR releasing packet driver for IP"
// when it will not go). Nothing when the stack is not up.
void StopStack();
// The class of the packet driver the stack runs on.
int StackDriverClass();

// The interface over the packet driver (NetStart brings it up).
netif& StackInterface();

// The frames the driver received reach the stack here (Ethernet frames, or a serial line's
// bare IP packets). IPv6 is dropped, and so is IPv4 from the
// loopback net or the own address (lwIP would answer it through its loopback path, which needs
// a thread this stack does not run). A hook (BOOTP while the own address is still 0.0.0.0)
// sees each other IPv4 frame first and may take it.
void DeliverFrame(const uint8_t* frame, int length);
// The hook: true when it took the frame (the stack then never sees it). nullptr: none.
void SetFrameHook(bool (*hook)(const uint8_t* frame, int length));

// Sends what the connections were given since the last poll (the transport's writes only queue
// it, so that pieces written one after another fill whole segments), takes in what the device
// has, runs the timers that are due. Never blocks. Every wait of the program, through the
// device's poll source, sends what was written first too.
void StackPoll();
// Blocks until the device or the terminal has something or the stack's next timer is due, at
// most timeoutMs (< 0: until one of them), then polls the stack. Draws the screen first.
void StackWait(int timeoutMs);
// Milliseconds on the stack's clock.
uint32_t StackClock();

// A point on the stack's clock that a wait runs against, or none.
class Deadline {
  public:
    static Deadline In(uint32_t ms) { return Deadline(false, StackClock() + ms); }
    static Deadline Never() { return Deadline(true, 0); }
    // Seconds of a setting where 0 means no limit.
    static Deadline InSeconds(int seconds) {
        return seconds > 0 ? In(static_cast<uint32_t>(seconds) * 1000) : Never();
    }
    bool Passed() const { return !never_ && static_cast<int32_t>(end_ - StackClock()) <= 0; }
    // What is left, 0 once passed; -1 for none.
    int LeftMs() const {
        if (never_) return -1;
        const int32_t left = static_cast<int32_t>(end_ - StackClock());
        return left > 0 ? left : 0;
    }
    // The wait until the sooner of the two.
    int SoonerLeftMs(const Deadline& other) const {
        const int a = LeftMs(), b = other.LeftMs();
        return a < 0 ? b : b < 0 ? a : (a < b ? a : b);
    }

  private:
    Deadline(bool never, uint32_t end) : never_(never), end_(end) {}
    bool never_;
    uint32_t end_;
};

// Sets the interface's own address and mask from stackSettings (after WATTCP.CFG and BOOTP).
void ApplyStackAddress();
// Where a packet for the destination can go: the destination itself; for 127.0.0.1 the
// device's address of this machine where it has one; 0 for the rest of the loopback net, the
// own address and 0.0.0.0, which lwIP would send through its loopback path.
uint32_t SendableAddress(uint32_t destination);
// The device's address of this machine (where localhost goes); 0 when it has none.
uint32_t ThisMachineAddress();
// The MSS the next connection's SYN offers (0: the most the Ethernet frame allows). lwIP
// offers the interface's MTU less 40, so this sets the MTU to MSS + 40.
void OfferMss(uint16_t mss);
// The next hop towards a destination by the route table: the destination itself when it lies
// in the own subnet, else the gateway of the first route that matches; 0 when none does.
uint32_t NextHop(uint32_t destination);

// ARP for the hop, asked again every kArpRetryMs: true once its Ethernet address is known,
// false when waitMs pass first. Works while the own address is still 0.0.0.0. On a serial
// line, which has no ARP, true at once.
bool FindLinkAddress(uint32_t hop, int waitMs);
// Asks by ARP for the next hop towards the destination although its address is known: the
// answer replaces the address the stack has, which may be one the hop no longer has.
void AskNextHopAgain(uint32_t destination);
// Another machine's ARP (a reply, a gratuitous announcement) that claims the own address: its
// Ethernet address, once for each machine that claims it; false when there is none new.
bool TakeAddressConflict(uint8_t mac[6]);

// During the network start-up: ends the program with exit code 3 and its two lines when
// Ctrl+C or Ctrl+Break has been typed, or an interrupt signal has come from outside.
void CheckStartupBreak();
// From Begin on, every StackWait checks for a break, and an interrupt signal ends the program
// as a break does (until the session ignores it); End stops the checks in the waits.
void BeginStartupBreakChecks();
void EndStartupBreakChecks();

}  // namespace wattcp
