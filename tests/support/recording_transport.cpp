/*
 * Replaces the network connection with in-memory state: writes are recorded, and reads take from
 * bytes a test supplied through Arrive. The state is global and outlives a test; ClearSent empties
 * only the record, not the failure settings, the room or unread input.
 */
#include "tests/support/recording_transport.h"

#include <algorithm>

#include "net/transport.h"
#include "tests/support/send_record.h"

struct Connection {};
Connection connection;

namespace {
testing_support::SendRecord writes;
bool failing = false;
int writesBeforeFailing = -1;  // -1: no such limit
int room = -1;                 // -1: the host takes everything
std::string arriving;          // what the host has sent and ReadAvailable has not read
}  // namespace

int ReadAvailable(Connection&, uint8_t* buffer, int max) {
    const int count = std::min(max, static_cast<int>(arriving.size()));
    arriving.copy(reinterpret_cast<char*>(buffer), static_cast<size_t>(count));
    arriving.erase(0, static_cast<size_t>(count));
    return count;
}

int WriteAvailable(Connection&, const uint8_t* data, int len) {
    // After FailWritesAfter(2) two calls count down to 0, and the third sets failing, which lasts
    // until a test resets it.
    if (writesBeforeFailing == 0) failing = true;
    if (writesBeforeFailing > 0) --writesBeforeFailing;
    if (failing) return -1;
    // With room 5 and 8 bytes offered, 5 are taken; the next call returns 0 and records nothing.
    const int taken = room < 0 || room >= len ? len : room;
    if (room >= 0) room -= taken;
    if (taken > 0) writes.Add(std::string_view(reinterpret_cast<const char*>(data), taken));
    return taken;
}

namespace testing_support {

std::string& Sent() {
    return writes.All();
}

std::string SentWrites(const char* separator) {
    return writes.Joined(separator);
}

void ClearSent() {
    writes.Clear();
}

void FailWrites(bool fail) {
    failing = fail;
    writesBeforeFailing = -1;
}

void FailWritesAfter(int writes) {
    failing = false;
    writesBeforeFailing = writes;
}

void LimitRoom(int bytes) {
    room = bytes;
}

void Arrive(std::string_view bytes) {
    arriving += bytes;
}

}  // namespace testing_support
