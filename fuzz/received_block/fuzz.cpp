// What a host may send: blocks of any bytes through the IAC recogniser, the Telnet option
// handler and the output interpreter, as the session loop passes them. No crash, no overrun,
// and the cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "app/session_config.h"
#include "app/session_loop.h"
#include "app/telnet.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/console.h"
#include "term/terminal_state.h"
#include "tests/support/recording_transport.h"

namespace {

uint8_t tabStops[80];

void StartSession() {
    pc::BootHeadless(25, 80);
    appState.Reset();
    termState.Reset();
    appState.sessionConfig.LastRow = 24;
    appState.sessionConfig.Columns = 80;
    std::strcpy(appState.sessionConfig.TermType, "vt100");
    LinkLowerLayers();
    for (int i = 0; i < 80; ++i) tabStops[i] = (i > 0 && i % 8 == 0) ? 1 : 0;
    termState.TabStops = tabStops;
    termState.ScrollRegion = ScreenWindowFull();
    testing_support::ClearSent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    StartSession();
    appState.sessionConfig.KanjiCode = data[0] % 3;
    size_t pos = 1;
    while (pos < size) {
        // Block lengths from the input, so commands split across blocks.
        const size_t block = 1 + data[pos] % 64;
        ++pos;
        const size_t length = block < size - pos ? block : size - pos;
        pc::PushKey(0x1C0D);  // a form feed waits for a key
        ScanReceivedBlock(data + pos, static_cast<int>(length));
        pos += length;
        if (pc::screen.cursorRow >= pc::screen.rows || pc::screen.cursorCol >= pc::screen.cols)
            std::abort();
    }
    return 0;
}
