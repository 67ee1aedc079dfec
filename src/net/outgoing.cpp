#include "net/outgoing.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "tunables.h"

namespace {

constexpr int kQueueBound = tunables::kSendQueueBound;
constexpr int kBulkPiece = tunables::kBulkSendPiece;
constexpr uint8_t kIac = 0xFF;

// The queued bytes are pending[head..]; the front is compacted away once it is large.
std::vector<uint8_t> pending;
size_t head = 0;

void Consume(size_t count) {
    head += count;
    if (head == pending.size()) {
        pending.clear();
        head = 0;
    } else if (head >= pending.size() / 2 && head >= static_cast<size_t>(kQueueBound)) {
        // At least half the vector is already consumed here, so the erase never moves more bytes
        // than it frees.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
}

// Behind what waits; handed on with it each time the queue grows by a piece (or at the next
// write or FlushPending). A stack that has no room stays without it for a while: asking again
// at every small write would only cost a call each. len, or 0 once the connection is gone.
int Hold(Connection& conn, const uint8_t* data, int len) {
    const int before = SendPending();
    pending.insert(pending.end(), data, data + len);
    if (SendPending() / kBulkPiece == before / kBulkPiece) return len;
    return FlushPending(conn) ? len : 0;
}

// WriteAll, or Hold while more follows; with each data byte FFh doubled first.
int Write(Connection& conn, const uint8_t* data, int len, bool more) {
    if (len <= 0) return 0;
    const auto hand = [&conn, more](const uint8_t* bytes, int count) {
        return more ? Hold(conn, bytes, count) : WriteAll(conn, bytes, count);
    };
    if (std::memchr(data, kIac, static_cast<size_t>(len)) == nullptr) return hand(data, len);
    std::vector<uint8_t> doubled;
    doubled.reserve(static_cast<size_t>(len) * 2);
    for (int i = 0; i < len; ++i) {
        doubled.push_back(data[i]);
        if (data[i] == kIac) doubled.push_back(kIac);
    }
    return hand(doubled.data(), static_cast<int>(doubled.size())) != 0 ? len : 0;
}

}  // namespace

int WriteAll(Connection& conn, const uint8_t* data, int len) {
    if (len <= 0) return 0;
    if (SendPending() > 0) {  // behind what waits, handed on with it in one piece
        pending.insert(pending.end(), data, data + len);
        return FlushPending(conn) ? len : 0;
    }
    const int taken = WriteAvailable(conn, data, len);
    if (taken < 0) return 0;
    pending.insert(pending.end(), data + taken, data + len);
    return len;
}

int WriteData(Connection& conn, const uint8_t* data, int len) {
    return Write(conn, data, len, false);
}

int WriteDataMore(Connection& conn, const uint8_t* data, int len) {
    return Write(conn, data, len, true);
}

int WriteReport(Connection& conn, const uint8_t* data, int len) {
    if (SendPending() + len > kQueueBound) return 0;
    return WriteData(conn, data, len);
}

int FlushPending(Connection& conn) {
    while (SendPending() > 0) {
        const int taken = WriteAvailable(conn, pending.data() + head, SendPending());
        if (taken < 0) {
            DropPending();
            return 0;
        }
        // No room now: the rest stays queued for a later call, as looping on would spin.
        if (taken == 0) break;
        Consume(static_cast<size_t>(taken));
    }
    return 1;
}

int SendPending() {
    return static_cast<int>(pending.size() - head);
}

int SendRoom() {
    // Negative when WriteAll, which checks no bound, has overfilled the queue.
    const int room = kQueueBound - SendPending();
    return room > 0 ? room : 0;
}

void DropPending() {
    pending.clear();
    head = 0;
}
