// WATTCP.CFG text of any shape: no crash, no overrun, and the settings stay within their
// bounds (route and server counts, terminated names, routes ordered by mask).
//
// INCLUDE opens files: the fuzzer works in an empty folder of its own, so the relative names it
// makes up find nothing (and no file can include itself); the reader only ever reads, and
// standard input is /dev/null, so an absolute name such as /dev/stdin cannot block it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/wattcp/config_file.h"
#include "net/wattcp/settings.h"
#include "pc/machine.h"

namespace {

char folder[] = "/tmp/fuzz_wattcp_cfg.XXXXXX";

constexpr uint8_t kCard[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

bool Terminated(const char* text, size_t size) {
    return std::memchr(text, '\0', size) != nullptr;
}

bool WithinBounds(const wattcp::StackSettings& s) {
    if (s.routeCount < 0 || s.routeCount > wattcp::kMaxRoutes) return false;
    if (s.nameServerCount < 0 || s.nameServerCount > wattcp::kMaxServers) return false;
    if (s.cookieServerCount < 0 || s.cookieServerCount > wattcp::kMaxServers) return false;
    for (int i = 1; i < s.routeCount; ++i)
        if (s.routes[i - 1].mask < s.routes[i].mask) return false;
    return Terminated(s.domainsList, sizeof s.domainsList) &&
           Terminated(s.hostName, sizeof s.hostName);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!mkdtemp(folder) || chdir(folder) != 0) abort();
    atexit([] { rmdir(folder); });
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0) abort();
    close(null);
    pc::BootHeadless();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wattcp::stackSettings.Reset(kCard);
    wattcp::ReadConfigText(data, size, 1);
    if (!WithinBounds(wattcp::stackSettings)) abort();
    return 0;
}
