/*
 * Stands in for a network card entirely in memory: fakeDriver's functions work on one shared
 * device and one queue of incoming frames. Outgoing frames go through Send into the device's
 * record and on to its responder, whose answers join the queue. Service drains that queue into the
 * stack, so a reply arrives only at the next service, never during the send.
 */
#include "tests/support/fake_frame_device.h"

#include <deque>

#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"

namespace testing_support {

namespace {

FakeDevice device;
std::deque<Bytes> queued;

int Open() {
    if (device.openError != 0) return device.openError;
    device.open = true;
    return 0;
}

bool ReadAddress(uint8_t mac[6]) {
    if (!device.addressReadable) return false;
    for (int i = 0; i < 6; ++i) mac[i] = kDeviceMac.b[i];
    return true;
}

bool Send(const uint8_t* frame, int length) {
    device.sent.emplace_back(frame, frame + length);
    if (device.responder) device.responder(device.sent.back());
    return true;
}

void FillPoll(std::vector<pollfd>&, int* timeoutMs) {
    // A zero timeout keeps the caller's poll from waiting, since queued frames have no descriptor
    // to signal them.
    if (!queued.empty()) *timeoutMs = 0;
}

void Service(const pollfd*, int) {
    while (!queued.empty()) {
        // The frame leaves the queue before delivery because the stack may send in response and
        // the responder may then inject more; the loop delivers those too.
        const Bytes frame = std::move(queued.front());
        queued.pop_front();
        wattcp::DeliverFrame(frame.data(), static_cast<int>(frame.size()));
    }
}

bool Release() {
    device.open = false;
    return device.releases;
}

}  // namespace

const wattcp::PacketDriver fakeDriver = {
    "fake", wattcp::kClassEthernet, 0, Open, ReadAddress, Send, FillPoll, Service, Release,
};

void FakeDevice::Reset() {
    *this = FakeDevice{};
    // The queue lives outside FakeDevice, so assigning a fresh object doesn't empty it.
    queued.clear();
}

void FakeDevice::Inject(const Bytes& frame) {
    queued.push_back(frame);
}

std::vector<Bytes> FakeDevice::Sent(const std::function<bool(const Bytes&)>& keep) const {
    std::vector<Bytes> kept;
    for (const Bytes& frame : sent) {
        if (keep(frame)) kept.push_back(frame);
    }
    return kept;
}

FakeDevice& Device() {
    return device;
}

void StartFakeStack(uint32_t ownAddress, uint32_t netmask, uint32_t gateway,
                    const wattcp::PacketDriver& driver) {
    wattcp::UsePacketDriver(&driver);
    wattcp::StartStack(driver);
    // Addresses are filled in after StartStack, and ApplyStackAddress comes last so that it sees
    // them all.
    wattcp::stackSettings.myIp = ownAddress;
    wattcp::stackSettings.netmask = netmask;
    if (gateway != 0) {
        wattcp::stackSettings.routes[0] = wattcp::Route{gateway, 0, 0};
        wattcp::stackSettings.routeCount = 1;
    }
    wattcp::ApplyStackAddress();
}

void StopFakeStack() {
    wattcp::StopStack();
    device.Reset();
    wattcp::UsePacketDriver(nullptr);
}

void DeliverInjected() {
    Service(nullptr, 0);
}

std::function<void(const Bytes&)> AnswerArp(std::vector<uint32_t> addresses, const Mac& mac) {
    // The list and mac are captured by copy, while myIp is read when each request arrives.
    return [addresses, mac](const Bytes& frame) {
        for (uint32_t address : addresses) {
            if (IsArpRequestFor(frame, address)) {
                device.Inject(ArpReply(mac, address, SourceMac(frame), wattcp::stackSettings.myIp));
            }
        }
    };
}

}  // namespace testing_support
