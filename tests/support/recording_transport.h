// A transport double for tests of the client code: records what the stack is handed for the
// host (what the outgoing queue passes on).
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// Everything the stack took since the last ClearSent, in order.
std::string& Sent();
// The writes one by one (Telnet replies go out in separate writes).
std::string SentWrites(const char* separator = "|");
void ClearSent();
// Makes every following write fail (the connection is gone: result 0) until called with
// false.
void FailWrites(bool fail);
// Lets the next `writes` writes through, then fails every one after them (until FailWrites).
void FailWritesAfter(int writes);
// The stack takes only this many more bytes (a host that stops reading); -1: no limit again.
void LimitRoom(int bytes);
// Bytes from the host, for ReadAvailable to hand out in order.
void Arrive(std::string_view bytes);

}  // namespace testing_support
