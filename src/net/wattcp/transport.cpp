// The transport operations over lwIP's raw TCP interface, all run in the loop's thread.
#include <lwip/etharp.h>
#include <lwip/pbuf.h>
#include <lwip/priv/tcp_priv.h>
#include <lwip/tcp.h>

#include <algorithm>

#include "net/wattcp/lwip_address.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wattcp.h"
#include "tunables.h"

Connection connection;

namespace {

using wattcp::StackClock;
using wattcp::StackPoll;
using wattcp::stackSettings;
using wattcp::StackWait;

constexpr uint8_t kTcpPollIntervalTicks = 1000 / TCP_SLOW_INTERVAL;  // every second

// --- The record and lwIP's callbacks ---

void Detach(tcp_pcb* pcb) {
    tcp_arg(pcb, nullptr);
    tcp_recv(pcb, nullptr);
    tcp_sent(pcb, nullptr);
    tcp_err(pcb, nullptr);
    tcp_poll(pcb, nullptr, 0);
}

// Frees what was received and not read; the window is opened for it while lwIP still has the
// connection, since lwIP resets a connection that is closed with data not taken.
void DropUnread(Connection& conn) {
    size_t length = 0;
    for (pbuf* p : conn.unread) {
        length += p->tot_len;
        pbuf_free(p);
    }
    length -= std::min<size_t>(length, conn.offset);
    conn.unread.clear();
    conn.offset = 0;
    if (conn.pcb == nullptr || conn.closing) return;
    for (; length > 0; length -= std::min<size_t>(length, 0xFFFF)) {
        tcp_recved(conn.pcb, static_cast<u16_t>(std::min<size_t>(length, 0xFFFF)));
    }
}

// The record forgets everything; a connection lwIP still has goes on without it.
void Release(Connection& conn) {
    DropUnread(conn);
    conn = Connection{};
}

// Whether lwIP still has the connection that tcp_close handed over: pcbs in TIME-WAIT or freed
// are no longer in the active list.
bool StillActive(const tcp_pcb* pcb) {
    for (const tcp_pcb* p = tcp_active_pcbs; p != nullptr; p = p->next) {
        if (p == pcb) return true;
    }
    return false;
}

bool HoldsActive(Connection& conn) {
    if (conn.pcb == nullptr) return false;
    if (conn.closing && !StillActive(conn.pcb)) conn.pcb = nullptr;
    return conn.pcb != nullptr;
}

// The orderly close: lwIP keeps the pcb until the close is done.
void StartClose(Connection& conn) {
    if (conn.pcb == nullptr || conn.closing) return;
    DropUnread(conn);
    Detach(conn.pcb);
    if (tcp_close(conn.pcb) != ERR_OK) {
        tcp_abort(conn.pcb);
        conn.pcb = nullptr;
        return;
    }
    conn.closing = true;
}

void Abort(Connection& conn) {
    if (HoldsActive(conn)) {
        Detach(conn.pcb);
        tcp_abort(conn.pcb);
    }
    conn.pcb = nullptr;
}

err_t OnConnected(void* arg, tcp_pcb* pcb, err_t) {
    auto* conn = static_cast<Connection*>(arg);
    conn->established = true;
    conn->lastSegmentMs = StackClock();
    // Bounds the segments we send where the interface's MTU could not carry the setting.
    if (conn->mss > 0 && conn->mss < pcb->mss) pcb->mss = conn->mss;
    return ERR_OK;
}

err_t OnReceived(void* arg, tcp_pcb*, pbuf* p, err_t) {
    auto* conn = static_cast<Connection*>(arg);
    conn->lastSegmentMs = StackClock();
    if (p == nullptr) {
        conn->hostClosed = true;
    } else {
        conn->unread.push_back(p);
    }
    return ERR_OK;
}

err_t OnSent(void* arg, tcp_pcb*, u16_t) {
    static_cast<Connection*>(arg)->lastSegmentMs = StackClock();
    return ERR_OK;
}

// Refused, reset, given up or aborted: lwIP has freed the pcb already.
void OnError(void* arg, err_t) {
    static_cast<Connection*>(arg)->pcb = nullptr;
}

// INACTIVE: a connection that received nothing for so long is closed.
err_t OnPoll(void* arg, tcp_pcb*) {
    auto* conn = static_cast<Connection*>(arg);
    if (StackClock() - conn->lastSegmentMs >= conn->inactive * 1000u) StartClose(*conn);
    return ERR_OK;
}

}  // namespace

int OpenConnection(Connection& conn, uint16_t localPort, const HostAddress& destination,
                   uint16_t remotePort) {
    Abort(conn);
    Release(conn);
    if (destination.family != HostAddress::Family::kIpv4) return 0;  // the stack is IPv4 only
    const uint32_t address = wattcp::SendableAddress(destination.ipv4);
    if (address == 0) return 0;
    const uint32_t hop = wattcp::NextHop(address);
    if (hop == 0 || !wattcp::FindLinkAddress(hop, tunables::kArpWaitMs)) return 0;
    tcp_pcb* pcb = tcp_new();
    if (pcb == nullptr) return 0;
    conn.mss = stackSettings.mss;
    conn.inactive = stackSettings.inactive;
    tcp_arg(pcb, &conn);
    tcp_recv(pcb, OnReceived);
    tcp_sent(pcb, OnSent);
    tcp_err(pcb, OnError);
    if (conn.inactive > 0) tcp_poll(pcb, OnPoll, kTcpPollIntervalTicks);
    tcp_nagle_disable(pcb);  // typed bytes go out as they are typed
    wattcp::OfferMss(conn.mss);
    const ip_addr_t remoteIp = wattcp::ToIpAddr(address);
    if ((localPort != 0 && tcp_bind(pcb, IP_ANY_TYPE, localPort) != ERR_OK) ||
        tcp_connect(pcb, &remoteIp, remotePort, OnConnected) != ERR_OK) {
        Detach(pcb);
        tcp_abort(pcb);
        return 0;
    }
    conn.pcb = pcb;
    conn.lastSegmentMs = StackClock();
    return 1;
}

// lwIP never rewrites line ends.
void SetRawMode(Connection&) {}

int WaitEstablished(Connection& conn, int seconds, int16_t* status) {
    const wattcp::Deadline deadline = wattcp::Deadline::InSeconds(seconds);
    int result = 0;
    for (;;) {
        StackPoll();
        if (conn.established || conn.hostClosed) break;
        // Gone: refused, given up, or closed by INACTIVE before it opened.
        if (!HoldsActive(conn) || deadline.Passed()) {
            result = -1;
            break;
        }
        StackWait(deadline.LeftMs());
    }
    if (result != 0) {
        Abort(conn);
        Release(conn);
    }
    *status = static_cast<int16_t>(result);
    return result;
}

namespace {

// A host that stopped answering may have moved to another Ethernet address (a failover, a
// replaced card): from kResendsBeforeArp resends on, each resend asks for the next hop again,
// and the answer gives the stack the address the next resend goes to.
void FollowMovedHost(Connection& conn) {
    if (!HoldsActive(conn)) return;
    const uint8_t resends = conn.pcb->nrtx;
    if (resends < tunables::kResendsBeforeArp) {
        conn.resendsAsked = 0;
    } else if (resends != conn.resendsAsked) {
        conn.resendsAsked = resends;
        wattcp::AskNextHopAgain(wattcp::FromIp4(ip_2_ip4(&conn.pcb->remote_ip)));
    }
}

}  // namespace

int PollConnection(Connection& conn) {
    StackPoll();
    FollowMovedHost(conn);
    const bool gone = conn.pcb == nullptr || conn.closing;
    if (gone && conn.unread.empty()) {
        Release(conn);
        return 0;
    }
    return 1;
}

int ReadAvailable(Connection& conn, uint8_t* buffer, int max) {
    int copied = 0;
    while (copied < max && !conn.unread.empty()) {
        pbuf* front = conn.unread.front();
        const u16_t want = static_cast<u16_t>(std::min(max - copied, 0xFFFF));
        const u16_t n = pbuf_copy_partial(front, buffer + copied, want, conn.offset);
        copied += n;
        conn.offset = static_cast<uint16_t>(conn.offset + n);
        if (conn.offset >= front->tot_len) {
            pbuf_free(front);
            conn.unread.pop_front();
            conn.offset = 0;
        }
    }
    if (copied > 0 && conn.pcb != nullptr && !conn.closing) {
        tcp_recved(conn.pcb, static_cast<u16_t>(copied));
    }
    // Only a read that finds nothing starts the close: what the last bytes ask for (a Telnet
    // command's answer) can still be written.
    if (copied == 0 && conn.unread.empty() && conn.hostClosed) StartClose(conn);
    return copied;
}

namespace {

// What the host's window takes beyond the bytes lwIP holds already. Nothing is handed to lwIP past
// it: lwIP probes a closed window with the next byte it holds and from then on numbers its
// acknowledgements after that byte, and a host whose window stays closed (it has stopped reading)
// drops such segments unread, acknowledgement and all, so what the host sends next would wait for
// its retransmission back-off, longer each time.
u32_t Held(const tcp_pcb* pcb) {
    return pcb->snd_lbb - pcb->lastack;
}

u32_t WindowRoom(const tcp_pcb* pcb) {
    return pcb->snd_wnd > Held(pcb) ? pcb->snd_wnd - Held(pcb) : 0;
}

}  // namespace

// What the send buffer and the host's window have room for now; the session's wait wakes on the
// acknowledgements and window updates that make more room. Where the room cuts the bytes short,
// it takes whole segments' worth, and the rest waits to join what follows: no room left over
// turns into a small segment while acknowledgements are still to come (a host whose whole
// window is smaller than a segment gets what fits). lwIP only queues the bytes; they go out with
// the next poll of the stack, so that the writes of one turn (a typed batch, a file's pieces) share
// their segments.
int WriteAvailable(Connection& conn, const uint8_t* data, int len) {
    if (conn.pcb == nullptr || conn.closing) return -1;
    const u32_t room = std::min<u32_t>({WindowRoom(conn.pcb), tcp_sndbuf(conn.pcb), 0xFFFF});
    int part = std::min(static_cast<int>(room), len);
    const int mss = tcp_mss(conn.pcb);
    if (part < len && part >= mss) {
        part -= part % mss;
    } else if (part < len && Held(conn.pcb) > 0) {
        return 0;
    }
    if (part <= 0) return 0;
    const u8_t flags = TCP_WRITE_FLAG_COPY | (part < len ? TCP_WRITE_FLAG_MORE : 0);
    const err_t err = tcp_write(conn.pcb, data, static_cast<u16_t>(part), flags);
    if (err == ERR_MEM) return 0;  // the segment queue is full: room comes with the next ACK
    if (err != ERR_OK) return -1;
    return part;
}

void CloseConnection(Connection& conn) {
    StartClose(conn);
}

int WaitClosed(Connection& conn, int seconds, int16_t* status) {
    if (!HoldsActive(conn)) return 1;
    const wattcp::Deadline deadline = wattcp::Deadline::InSeconds(seconds);
    int result = 1;
    for (;;) {
        StackPoll();
        if (!HoldsActive(conn)) break;
        if (deadline.Passed()) {
            result = -1;
            Abort(conn);
            break;
        }
        StackWait(deadline.LeftMs());
    }
    Release(conn);
    *status = static_cast<int16_t>(result);
    return result;
}

void AbortConnection(Connection& conn) {
    Abort(conn);
    Release(conn);
}

void NetShutdown() {
    AbortConnection(connection);
    wattcp::StopStack();
}
