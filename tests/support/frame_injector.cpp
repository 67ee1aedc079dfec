// Sends hand-made Ethernet frames out of an interface through a raw packet socket, for the
// end-to-end tests of the packet-driver build on a test network (root only):
//
//   mivo-frame-injector IFACE DEST_MAC DEST_IP SOURCE_IP KIND [ARGS]
//
// KIND: icmp TYPE CODE (28 bytes of body) | echo | syn PORT | truncated | oversized |
// badsum (an echo request with a wrong ICMP checksum, then one with a wrong IP header
// checksum) | random COUNT SEED (frames of random length and content, every fourth an IPv4
// packet from SOURCE_IP with a random protocol) | arp_reply MAC (an ARP reply from MAC that
// gives SOURCE_IP as its own) | garp MAC (the same as a gratuitous broadcast). Exit status 0
// when every frame was sent.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/frames.h"

namespace {

using namespace testing_support;

constexpr Mac kInjectorMac = {{0x02, 0x99, 0x00, 0x00, 0x00, 0x01}};

struct Target {
    Mac mac;
    uint32_t ip;
    uint32_t source;
};

bool ParseMac(const char* text, Mac* mac) {
    unsigned b[6];
    if (std::sscanf(text, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i) mac->b[i] = static_cast<uint8_t>(b[i]);
    return true;
}

bool ParseIp(const char* text, uint32_t* ip) {
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    *ip = ntohl(a.s_addr);
    return true;
}

Bytes Ip(const Target& t, uint8_t protocol, const Bytes& payload) {
    return EthernetFrame(t.mac, kInjectorMac, kTypeIpv4,
                         Ipv4Packet(t.source, t.ip, protocol, payload));
}

std::vector<Bytes> Frames(const Target& t, const std::string& kind, int argc, char** argv) {
    const auto arg = [&](int i) { return i < argc ? std::atoi(argv[i]) : 0; };
    if (kind == "icmp")
        return {Ip(
            t, kProtoIcmp,
            IcmpBytes(static_cast<uint8_t>(arg(0)), static_cast<uint8_t>(arg(1)), Bytes(28, 0)))};
    if (kind == "echo") return {Ip(t, kProtoIcmp, IcmpBytes(8, 0, {'p', 'i', 'n', 'g'}))};
    if (kind == "syn") {
        TcpSegment s;
        s.sourcePort = 40000;
        s.destinationPort = static_cast<uint16_t>(arg(0));
        s.seq = 12345;
        s.flags = kSyn;
        return {Ip(t, kProtoTcp, TcpBytes(s, t.source, t.ip))};
    }
    if (kind == "truncated") {
        Bytes frame = Ip(t, kProtoIcmp, IcmpBytes(8, 0, Bytes(100, 'x')));
        frame.resize(14 + 12);  // inside the IP header
        Bytes cut = Ip(t, kProtoTcp, Bytes(20, 0));
        cut.resize(14 + 20 + 6);                                        // inside the TCP header
        return {frame, cut, Bytes(frame.begin(), frame.begin() + 14)};  // the header alone
    }
    if (kind == "arp_reply" || kind == "garp") {
        Mac sender;
        if (argc < 1 || !ParseMac(argv[0], &sender)) return {};
        return {kind == "garp" ? ArpReply(sender, t.source, kBroadcastMac, t.source)
                               : ArpReply(sender, t.source, t.mac, t.ip)};
    }
    if (kind == "oversized") return {Ip(t, kProtoIcmp, IcmpBytes(8, 0, Bytes(3000, 'x')))};
    if (kind == "badsum") {
        Bytes badHeader = Ip(t, kProtoIcmp, IcmpBytes(8, 0, {'p'}));
        badHeader[14 + 10] ^= 0x5A;
        return {Ip(t, kProtoIcmp, IcmpBytes(8, 0, {'p'}, true)), badHeader};
    }
    if (kind == "random") {
        std::mt19937 random(static_cast<unsigned>(arg(1)));
        std::vector<Bytes> frames;
        for (int n = 0; n < arg(0); ++n) {
            Bytes body(14 + random() % 1500);
            for (uint8_t& b : body) b = static_cast<uint8_t>(random());
            if (n % 4 == 0) {
                frames.push_back(
                    Ip(t, static_cast<uint8_t>(random()), Bytes(body.begin() + 14, body.end())));
            } else {
                std::memcpy(body.data(), t.mac.b, 6);
                frames.push_back(body);
            }
        }
        return frames;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Target target;
    if (argc < 6 || !ParseMac(argv[2], &target.mac) || !ParseIp(argv[3], &target.ip) ||
        !ParseIp(argv[4], &target.source)) {
        std::fprintf(stderr,
                     "usage: mivo-frame-injector IFACE DEST_MAC DEST_IP SOURCE_IP KIND [ARGS]\n");
        return 2;
    }
    const std::vector<Bytes> frames = Frames(target, argv[5], argc - 6, argv + 6);
    if (frames.empty()) {
        std::fprintf(stderr, "mivo-frame-injector: unknown kind %s\n", argv[5]);
        return 2;
    }
    const int fd = socket(AF_PACKET, SOCK_RAW, 0);
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_ifindex = static_cast<int>(if_nametoindex(argv[1]));
    link.sll_halen = 6;
    std::memcpy(link.sll_addr, target.mac.b, 6);
    if (fd < 0 || link.sll_ifindex == 0) {
        std::perror("mivo-frame-injector");
        return 1;
    }
    int failed = 0;
    for (const Bytes& frame : frames) {
        if (sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&link),
                   sizeof link) != static_cast<ssize_t>(frame.size())) {
            if (failed++ == 0) std::perror("mivo-frame-injector: sendto");
        }
    }
    close(fd);
    return failed ? 1 : 0;
}
