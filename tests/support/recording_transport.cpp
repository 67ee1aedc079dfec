#include "tests/support/recording_transport.h"

#include "net/transport.h"
#include "tests/support/send_record.h"

struct Connection {};
Connection connection;

namespace {
testing_support::SendRecord writes;
bool failing = false;
int writesBeforeFailing = -1;  // -1: no such limit
}  // namespace

int WriteAll(Connection&, const uint8_t* data, int len) {
    if (writesBeforeFailing == 0) failing = true;
    if (writesBeforeFailing > 0) --writesBeforeFailing;
    if (failing || len == 0) return 0;
    writes.Add(std::string_view(reinterpret_cast<const char*>(data), len));
    return len;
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

}  // namespace testing_support
