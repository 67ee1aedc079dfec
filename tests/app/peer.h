// A scripted Telnet host on 127.0.0.1 for tests of the PC/TCP session, and the resident kernel
// loaded as the program's start-up loads it.
#pragma once

#include "net/pctcp/pctcp.h"
#include "pc/dos.h"
#include "tests/support/tcp_peer.h"

namespace testing_support {

// The resident kernel loaded, as the program's start-up loads it, and not yet found.
inline void InstallSocketKernel() {
    LoadResidentKernel();
    KernelVector = 0;
}

}  // namespace testing_support
