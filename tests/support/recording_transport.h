// A transport double for tests of the client code: records what is written to the host.
#pragma once

#include <string>

namespace testing_support {

// Everything WriteAll was given since the last ClearSent, in order.
std::string& Sent();
// The writes one by one (Telnet replies go out in separate writes).
std::string SentWrites(const char* separator = "|");
void ClearSent();
// Makes every following WriteAll fail (the connection is gone: result 0) until called with
// false.
void FailWrites(bool fail);
// Lets the next `writes` writes through, then fails every one after them (until FailWrites).
void FailWritesAfter(int writes);

}  // namespace testing_support
