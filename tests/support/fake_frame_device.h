// A packet driver for tests: every frame the stack sends is captured, nothing leaves the
// machine, and the test's frames reach the stack when the device is serviced (as from a real
// device: never from inside the stack's own send).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "net/wattcp/packet_driver.h"
#include "tests/support/frames.h"

namespace testing_support {

// The device's own Ethernet address: its last four bytes give the start-up address 10.0.0.2.
constexpr Mac kDeviceMac = {{0x02, 0x00, 0x0A, 0x00, 0x00, 0x02}};

// How the next open behaves (FakeDevice().Reset() puts the defaults back).
struct FakeDevice {
    int openError = 0;
    bool addressReadable = true;
    bool releases = true;
    // Every frame the stack sent, in order.
    std::vector<Bytes> sent;
    // Called with each frame as it is sent; what it Injects arrives at the next service.
    std::function<void(const Bytes&)> responder;
    bool open = false;

    void Reset();
    // Queues a frame for the stack.
    void Inject(const Bytes& frame);
    // The sent frames for which keep() holds.
    std::vector<Bytes> Sent(const std::function<bool(const Bytes&)>& keep) const;
};

FakeDevice& Device();
extern const wattcp::PacketDriver fakeDriver;

// The stack up over the fake device (a headless PC must be booted): own address, netmask and
// a default route through gateway (0: none) applied. driver: fakeDriver, or a copy of it
// with other properties.
void StartFakeStack(uint32_t ownAddress, uint32_t netmask, uint32_t gateway,
                    const wattcp::PacketDriver& driver = fakeDriver);
// Stack down, device reset, the environment's driver chosen again.
void StopFakeStack();

// Services the device until its queue is empty (frames it answers are delivered too).
void DeliverInjected();

// A responder that answers ARP requests for any of the addresses with an ARP reply from mac.
std::function<void(const Bytes&)> AnswerArp(std::vector<uint32_t> addresses, const Mac& mac);

}  // namespace testing_support
