// The embedded user-mode network: libslirp as the far side of our Ethernet wire. Its gateway
// 10.0.2.2 is this machine's loopback, it answers BOOTP and forwards DNS from 10.0.2.3.
//
// slirp_input may hand frames back synchronously (from inside the stack's own send), so
// send_packet only queues them; they reach the stack when the device is serviced.
#include <libslirp.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <vector>

#include "net/wattcp/packet_driver.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wire.h"
#include "tty/clock.h"
#include "tunables.h"

namespace wattcp {

namespace {

// Locally administered; its last four bytes give the start-up address 10.0.2.15, the address
// the embedded network hands out first.
constexpr uint8_t kMac[6] = {0x02, 0x00, 0x0A, 0x00, 0x02, 0x0F};

constexpr uint32_t kThisMachine = 0x0A000202;  // 10.0.2.2, slirp's way to this machine's loopback

struct Timer {
    SlirpTimerId id;
    void* callbackOpaque;
    int64_t expireMs;
    bool armed;
};

Slirp* slirp = nullptr;
std::deque<std::vector<uint8_t>> inbound;  // frames slirp sent us, not yet delivered
std::list<Timer> timers;                   // stable addresses: slirp keeps pointers to them
std::vector<pollfd>* filling = nullptr;    // during slirp_pollfds_fill
size_t fillBase = 0;
const pollfd* servicing = nullptr;  // during slirp_pollfds_poll
int servicingCount = 0;

// slirp's timers run on the program's clock.
int64_t NowNs() {
    return static_cast<int64_t>(tty::NowUs()) * 1000;
}

int64_t NowMs() {
    return static_cast<int64_t>(tty::NowMs());
}

ssize_t QueueFrame(const void* frame, size_t length, void*) {
    const auto* bytes = static_cast<const uint8_t*>(frame);
    inbound.emplace_back(bytes, bytes + length);
    return static_cast<ssize_t>(length);
}

void GuestError(const char*, void*) {}

int64_t ClockNs(void*) {
    return NowNs();
}

void* NewTimer(SlirpTimerId id, void* callbackOpaque, void*) {
    timers.push_back(Timer{id, callbackOpaque, 0, false});
    return &timers.back();
}

void FreeTimer(void* timer, void*) {
    timers.remove_if([timer](const Timer& t) { return &t == timer; });
}

void ModTimer(void* timer, int64_t expireMs, void*) {
    auto* t = static_cast<Timer*>(timer);
    t->expireMs = expireMs;
    t->armed = true;
}

void RegisterPollFd(int, void*) {}
void UnregisterPollFd(int, void*) {}
void Notify(void*) {}

short ToPollEvents(int slirpEvents) {
    short events = 0;
    if (slirpEvents & SLIRP_POLL_IN) events |= POLLIN;
    if (slirpEvents & SLIRP_POLL_OUT) events |= POLLOUT;
    if (slirpEvents & SLIRP_POLL_PRI) events |= POLLPRI;
    if (slirpEvents & SLIRP_POLL_ERR) events |= POLLERR;
    if (slirpEvents & SLIRP_POLL_HUP) events |= POLLHUP;
    return events;
}

int ToSlirpEvents(short revents) {
    int events = 0;
    if (revents & POLLIN) events |= SLIRP_POLL_IN;
    if (revents & POLLOUT) events |= SLIRP_POLL_OUT;
    if (revents & POLLPRI) events |= SLIRP_POLL_PRI;
    if (revents & (POLLERR | POLLNVAL)) events |= SLIRP_POLL_ERR;
    if (revents & POLLHUP) events |= SLIRP_POLL_HUP;
    return events;
}

int AddPoll(int fd, int events, void*) {
    filling->push_back(pollfd{fd, ToPollEvents(events), 0});
    return static_cast<int>(filling->size() - fillBase - 1);
}

int GetRevents(int index, void*) {
    if (index < 0 || index >= servicingCount) return 0;
    return ToSlirpEvents(servicing[index].revents);
}

const SlirpCb kCallbacks = {
    .send_packet = QueueFrame,
    .guest_error = GuestError,
    .clock_get_ns = ClockNs,
    .timer_new = nullptr,
    .timer_free = FreeTimer,
    .timer_mod = ModTimer,
    .register_poll_fd = RegisterPollFd,
    .unregister_poll_fd = UnregisterPollFd,
    .notify = Notify,
    .init_completed = nullptr,
    .timer_new_opaque = NewTimer,
};

in_addr Address(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a;
}

int Open() {
    if (slirp) return 0;
    SlirpConfig config{};
    config.version = 4;
    config.restricted = 0;
    config.in_enabled = true;
    config.vnetwork = Address("10.0.2.0");
    config.vnetmask = Address("255.255.255.0");
    config.vhost = Address("10.0.2.2");
    config.in6_enabled = false;
    config.vdhcp_start = Address("10.0.2.15");
    config.vnameserver = Address("10.0.2.3");
    slirp = slirp_new(&config, &kCallbacks, nullptr);
    return slirp ? 0 : kDriverRefusesStack;
}

bool ReadAddress(uint8_t mac[6]) {
    std::memcpy(mac, kMac, sizeof kMac);
    return true;
}

bool Send(const uint8_t* frame, int length) {
    if (!slirp) return false;
    slirp_input(slirp, frame, length);
    return true;
}

void FillPoll(std::vector<pollfd>& fds, int* timeoutMs) {
    if (!slirp) return;
    if (!inbound.empty()) *timeoutMs = 0;  // frames already wait: no sleeping
    uint32_t timeout = *timeoutMs < 0 ? UINT32_MAX : static_cast<uint32_t>(*timeoutMs);
    filling = &fds;
    fillBase = fds.size();
    slirp_pollfds_fill(slirp, &timeout, AddPoll, nullptr);
    filling = nullptr;
    const int64_t now = NowMs();
    for (const Timer& t : timers) {
        if (!t.armed) continue;
        const int64_t left = t.expireMs > now ? t.expireMs - now : 0;
        if (left < static_cast<int64_t>(timeout)) timeout = static_cast<uint32_t>(left);
    }
    *timeoutMs = timeout == UINT32_MAX ? -1 : static_cast<int>(timeout);
}

void FireDueTimers() {
    const int64_t now = NowMs();
    for (Timer& t : timers) {
        if (!t.armed || t.expireMs > now) continue;
        t.armed = false;
        slirp_handle_timer(slirp, t.id, t.callbackOpaque);
    }
}

// slirp sends its reports about this machine (a port unreachable from a closed port) from
// 127.0.0.1, which the stack drops as no wire could send it: they come from 10.0.2.2 instead,
// the address the stack sent to.
void RenameLoopbackSource(std::vector<uint8_t>& frame) {
    constexpr size_t kIp = 14;
    constexpr uint32_t kLoopbackHost = 0x7F000001;
    if (frame.size() < kIp + 20 || ReadBe16(frame.data() + 12) != 0x0800) return;
    uint8_t* ip = frame.data() + kIp;
    const size_t headerLength = (ip[0] & 0x0Fu) * 4;
    if (headerLength < 20 || frame.size() < kIp + headerLength) return;
    if (ReadBe32(ip + 12) != kLoopbackHost) return;
    WriteBe32(ip + 12, kThisMachine);
    WriteBe16(ip + 10, 0);
    uint32_t sum = 0;
    for (size_t i = 0; i < headerLength; i += 2) sum += ReadBe16(ip + i);
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    WriteBe16(ip + 10, static_cast<uint16_t>(~sum));
}

void DeliverQueued() {
    for (int n = 0; n < tunables::kSlirpFramesPerService && !inbound.empty(); ++n) {
        std::vector<uint8_t> frame = std::move(inbound.front());
        inbound.pop_front();
        RenameLoopbackSource(frame);
        DeliverFrame(frame.data(), static_cast<int>(frame.size()));
    }
}

void Service(const pollfd* fds, int count) {
    if (!slirp) return;
    servicing = fds;
    servicingCount = count;
    slirp_pollfds_poll(slirp, 0, GetRevents, nullptr);
    servicing = nullptr;
    servicingCount = 0;
    FireDueTimers();
    DeliverQueued();
}

bool Release() {
    if (slirp) slirp_cleanup(slirp);
    slirp = nullptr;
    inbound.clear();
    timers.clear();
    return true;
}

}  // namespace

const PacketDriver slirpDriver = {
    "slirp", kClassEthernet, kThisMachine, Open, ReadAddress, Send, FillPoll, Service, Release,
};

}  // namespace wattcp
