#include "net/wattcp/dns.h"

#include <lwip/pbuf.h>
#include <lwip/raw.h>
#include <lwip/udp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/wattcp/lwip_address.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wire.h"
#include "tunables.h"

namespace wattcp {

namespace {

constexpr int kHeaderSize = 12;
constexpr int kMaxLabel = 63;
constexpr size_t kMaxNameText = 253;  // a name as text, without a closing dot
constexpr size_t kMaxNameWire = 255;  // a name as labels
constexpr int kMaxPointers = 127;     // more jumps than a name has labels: a loop
constexpr uint16_t kFlagResponse = 0x8000;
constexpr uint16_t kFlagRecursionDesired = 0x0100;
constexpr uint16_t kTypeA = 1, kClassIn = 1;

// Writes the name as labels; the count of bytes, 0 when a label is empty or longer than 63,
// the name is longer than 253 characters, or out has no room.
int EncodeName(const char* name, uint8_t* out, int size) {
    size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '.') --length;  // an absolute name
    if (length == 0 || length > kMaxNameText || static_cast<int>(length) + 2 > size) return 0;
    int pos = 0;
    size_t start = 0;
    while (start <= length) {
        const char* dot = static_cast<const char*>(std::memchr(name + start, '.', length - start));
        const size_t end = dot ? static_cast<size_t>(dot - name) : length;
        const size_t label = end - start;
        if (label == 0 || label > kMaxLabel) return 0;
        out[pos++] = static_cast<uint8_t>(label);
        std::memcpy(out + pos, name + start, label);
        pos += static_cast<int>(label);
        start = end + 1;
    }
    out[pos++] = 0;
    return pos;
}

// Where the name at pos ends in the message (after its last label or its first pointer); 0
// when it is malformed: it runs past the end, uses a reserved label type, grows longer than 255
// bytes or its pointers loop.
size_t SkipName(const uint8_t* message, size_t length, size_t pos) {
    size_t end = 0;  // set at the first pointer
    size_t nameLength = 1;
    int jumps = 0;
    while (pos < length) {
        const uint8_t label = message[pos];
        if ((label & 0xC0) == 0xC0) {
            if (pos + 1 >= length || ++jumps > kMaxPointers) return 0;
            if (end == 0) end = pos + 2;
            pos = static_cast<size_t>(label & 0x3F) << 8 | message[pos + 1];
            continue;
        }
        if (label & 0xC0) return 0;
        if (label == 0) return end ? end : pos + 1;
        nameLength += label + 1u;
        if (nameLength > kMaxNameWire) return 0;
        pos += label + 1u;
    }
    return 0;
}

constexpr uint16_t kServerPort = 53;
constexpr size_t kMaxMessage = 512;  // a reply over UDP

// The query under way; the receive callbacks fill in its outcome.
struct Query {
    uint16_t id = 0;
    uint32_t server = 0;
    uint16_t localPort = 0;
    bool answered = false;  // with or without an address
    bool unreachable = false;
    uint32_t address = 0;
};
Query query;

void TakeReply(void*, udp_pcb*, pbuf* p, const ip_addr_t* from, u16_t port) {
    uint8_t message[kMaxMessage];
    const bool fromServer = port == kServerPort && IP_IS_V4(from) &&
                            lwip_ntohl(ip4_addr_get_u32(ip_2_ip4(from))) == query.server;
    if (fromServer && !query.answered) {
        const u16_t length = pbuf_copy_partial(p, message, sizeof message, 0);
        bool failed = false;
        if (ParseDnsReply(message, length, query.id, &query.address, &failed) || failed)
            query.answered = true;
    }
    pbuf_free(p);
}

// An ICMP destination unreachable about our query: the server will not answer. The payload
// starts at the IP header; the message is left to the stack.
u8_t SeeIcmp(void*, raw_pcb*, pbuf* p, const ip_addr_t*) {
    uint8_t bytes[60 + 8 + 60 + 8];  // IP header, ICMP header, the quoted IP and UDP headers
    const u16_t length = pbuf_copy_partial(p, bytes, sizeof bytes, 0);
    if (length < 20) return 0;
    const int outerHeader = (bytes[0] & 0x0F) * 4;
    if (length < outerHeader + 8 + 20 || bytes[outerHeader] != 3) return 0;
    const uint8_t* quoted = bytes + outerHeader + 8;
    const int quotedHeader = (quoted[0] & 0x0F) * 4;
    if (quotedHeader < 20 || length < outerHeader + 8 + quotedHeader + 4 || quoted[9] != 17)
        return 0;
    const uint8_t* udp = quoted + quotedHeader;
    if (ReadBe32(quoted + 16) == query.server && ReadBe16(udp) == query.localPort &&
        ReadBe16(udp + 2) == kServerPort)
        query.unreachable = true;
    return 0;
}

// When a look-up starting now must end; none for DOMAINTO 0 with SOCKDELAY 0.
Deadline LookUpDeadline() {
    static int derivedSeconds = -1;  // four times SOCKDELAY as it was at the first look-up
    if (stackSettings.domainTimeout) return Deadline::InSeconds(stackSettings.domainTimeout);
    if (derivedSeconds < 0) derivedSeconds = 4 * stackSettings.sockDelay;
    return Deadline::InSeconds(derivedSeconds);
}

enum class Outcome { kAddress, kNoAddress, kNoReply, kTimeUp };

// Asks one server about one name, within the look-up's time.
class Asker {
  public:
    Asker() : pcb_(udp_new()), icmp_(raw_new(IP_PROTO_ICMP)), lookUp_(LookUpDeadline()) {
        if (pcb_) {
            udp_bind(pcb_, IP4_ADDR_ANY, 0);
            udp_recv(pcb_, TakeReply, nullptr);
        }
        if (icmp_) raw_recv(icmp_, SeeIcmp, nullptr);
    }
    ~Asker() {
        if (pcb_) udp_remove(pcb_);
        if (icmp_) raw_remove(icmp_);
    }
    Asker(const Asker&) = delete;
    Asker& operator=(const Asker&) = delete;

    Outcome Ask(const uint8_t* message, int length, uint16_t id, uint32_t server,
                uint32_t* address) {
        if (!pcb_ || !Send(message, length, id, server)) return Outcome::kNoReply;
        const Deadline serverWait = Deadline::In(tunables::kDnsServerWaitMs);
        for (;;) {
            if (query.answered) {
                *address = query.address;
                return query.address ? Outcome::kAddress : Outcome::kNoAddress;
            }
            if (query.unreachable) return Outcome::kNoReply;
            if (lookUp_.Passed()) return Outcome::kTimeUp;
            if (serverWait.Passed()) return Outcome::kNoReply;
            // While WATTCP.CFG is read, the start-up's break check runs in the wait.
            StackWait(serverWait.SoonerLeftMs(lookUp_));
        }
    }

  private:
    // A server on the loopback net (but this machine's own where the device has one) or at the
    // own address cannot be asked: it counts as one that does not answer.
    bool Send(const uint8_t* message, int length, uint16_t id, uint32_t configured) {
        const uint32_t server = SendableAddress(configured);
        if (server == 0) return false;
        query = Query{id, server, pcb_->local_port, false, false, 0};
        pbuf* packet = pbuf_alloc(PBUF_TRANSPORT, static_cast<u16_t>(length), PBUF_RAM);
        if (!packet) return false;
        std::memcpy(packet->payload, message, static_cast<size_t>(length));
        const ip_addr_t to = ToIpAddr(server);
        const err_t sent = udp_sendto(pcb_, packet, &to, kServerPort);
        pbuf_free(packet);
        return sent == ERR_OK;
    }

    udp_pcb* pcb_;
    raw_pcb* icmp_;
    Deadline lookUp_;
};

// The domain of DOMAINSLIST without the dots around it ("" when there is none).
void TrimmedDomain(char* out) {
    const char* domain = stackSettings.domainsList;
    while (*domain == '.') ++domain;
    std::strcpy(out, domain);
    for (size_t length = std::strlen(out); length > 0 && out[length - 1] == '.'; --length)
        out[length - 1] = '\0';
}

// One candidate asked of the servers in list order, those that already failed to answer
// skipped: kAddress, kTimeUp, or kNoAddress when none of them had one.
Outcome AskServers(Asker& asker, const char* candidate, bool silent[], uint32_t* address) {
    uint8_t message[kMaxMessage];
    const uint16_t id = static_cast<uint16_t>(std::rand() ^ StackClock());
    const int length = BuildDnsQuery(candidate, id, message, sizeof message);
    for (int server = 0; length > 0 && server < stackSettings.nameServerCount; ++server) {
        if (silent[server]) continue;
        const Outcome outcome =
            asker.Ask(message, length, id, stackSettings.nameServers[server], address);
        if (outcome == Outcome::kAddress || outcome == Outcome::kTimeUp) return outcome;
        if (outcome == Outcome::kNoReply) silent[server] = true;
    }
    return Outcome::kNoAddress;
}

}  // namespace

uint32_t LookUpName(const char* name) {
    if (stackSettings.nameServerCount == 0 || name[0] == '\0') return 0;
    // While WATTCP.CFG is read the interface still has 0.0.0.0: it takes the address the
    // file has given so far (nothing changes once the network is up).
    ApplyStackAddress();
    char domain[kDomainMax + 1];
    TrimmedDomain(domain);
    // Candidates: name.domain, then with the domain's first label dropped each time, last the
    // name alone. A name ending with a dot is absolute: only itself.
    const bool absolute = name[std::strlen(name) - 1] == '.';
    const char* suffix = domain[0] && !absolute ? domain : nullptr;
    bool silent[kMaxServers] = {};
    Asker asker;
    for (;;) {
        char candidate[kMaxNameText + 2];
        const int written = suffix
                                ? std::snprintf(candidate, sizeof candidate, "%s.%s", name, suffix)
                                : std::snprintf(candidate, sizeof candidate, "%s", name);
        uint32_t address = 0;
        // A candidate cut by the buffer is too long for a query anyway.
        const Outcome outcome = written < static_cast<int>(sizeof candidate)
                                    ? AskServers(asker, candidate, silent, &address)
                                    : Outcome::kNoAddress;
        if (outcome == Outcome::kAddress) return address;
        if (outcome == Outcome::kTimeUp || !suffix) return 0;
        suffix = std::strchr(suffix, '.');
        if (suffix) ++suffix;
    }
}

int BuildDnsQuery(const char* name, uint16_t id, uint8_t* out, int size) {
    if (size < kHeaderSize + 4) return 0;
    const int nameBytes = EncodeName(name, out + kHeaderSize, size - kHeaderSize - 4);
    if (nameBytes == 0) return 0;
    std::memset(out, 0, kHeaderSize);
    WriteBe16(out, id);
    WriteBe16(out + 2, kFlagRecursionDesired);
    WriteBe16(out + 4, 1);  // one question
    uint8_t* question = out + kHeaderSize + nameBytes;
    WriteBe16(question, kTypeA);
    WriteBe16(question + 2, kClassIn);
    return kHeaderSize + nameBytes + 4;
}

bool ParseDnsReply(const uint8_t* message, size_t length, uint16_t id, uint32_t* address,
                   bool* failed) {
    *failed = false;
    if (length < kHeaderSize || ReadBe16(message) != id) return false;
    const uint16_t flags = ReadBe16(message + 2);
    if (!(flags & kFlagResponse)) return false;
    if ((flags & 0x000F) != 0) {
        *failed = true;
        return false;
    }
    size_t pos = kHeaderSize;
    for (int question = ReadBe16(message + 4); question > 0; --question) {
        pos = SkipName(message, length, pos);
        if (pos == 0 || length - pos < 4) return false;
        pos += 4;
    }
    for (int answer = ReadBe16(message + 6); answer > 0; --answer) {
        pos = SkipName(message, length, pos);
        if (pos == 0 || length - pos < 10) return false;
        const uint16_t type = ReadBe16(message + pos);
        const uint16_t rrClass = ReadBe16(message + pos + 2);
        const uint16_t dataLength = ReadBe16(message + pos + 8);
        pos += 10;
        if (dataLength > length - pos) return false;
        if (type == kTypeA && rrClass == kClassIn && dataLength == 4) {
            *address = ReadBe32(message + pos);
            return true;
        }
        pos += dataLength;
    }
    *failed = true;
    return false;
}

}  // namespace wattcp
