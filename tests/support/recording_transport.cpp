#include "tests/support/recording_transport.h"

#include <vector>

#include "net/transport.h"

struct Connection {};
Connection connection;

namespace {
std::string sent;
std::vector<std::string> writes;
bool failing = false;
int writesBeforeFailing = -1;  // -1: no such limit
}  // namespace

int WriteAll(Connection&, const uint8_t* data, int len) {
    if (writesBeforeFailing == 0) failing = true;
    if (writesBeforeFailing > 0) --writesBeforeFailing;
    if (failing || len == 0) return 0;
    sent.append(reinterpret_cast<const char*>(data), len);
    writes.emplace_back(reinterpret_cast<const char*>(data), len);
    return len;
}

namespace testing_support {

std::string& Sent() {
    return sent;
}

std::string SentWrites(const char* separator) {
    std::string all;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (i) all += separator;
        all += writes[i];
    }
    return all;
}

void ClearSent() {
    sent.clear();
    writes.clear();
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
