// What a host may send: blocks of any bytes through the IAC recogniser, the Telnet option
// handler and the output interpreter, as the session loop passes them, in every Kanji code.
// No crash, no overrun, and the cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/session_loop.h"
#include "fuzz/support/client.h"
#include "fuzz/support/input.h"
#include "pc/keyboard.h"
#include "pc/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::Input input(data, size);
    fuzz_support::StartClient(input.Byte() % fuzz_support::kKanjiCodes);
    while (!input.Empty()) {
        // Block lengths from the input, so commands split across blocks.
        size_t length = 0;
        const uint8_t* block = input.Piece(1 + input.Byte() % 64, &length);
        pc::PushKey(0x1C0D);  // a form feed waits for a key
        ScanReceivedBlock(block, static_cast<int>(length));
        if (pc::screen.cursorRow >= pc::screen.rows || pc::screen.cursorCol >= pc::screen.cols)
            std::abort();
    }
    return 0;
}
