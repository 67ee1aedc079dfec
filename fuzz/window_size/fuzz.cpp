// A window resized to any size while host text arrives, with WindowSize on: the screen takes the
// window's size, the client measures it again (scroll region, tab stops) and, once the host
// agreed to NAWS (itself a part of the received text), tells it the new size. After every step
// the cursor is on the screen, the scroll region and the measured size fit it, and the tab
// stops are there; the tab stops are sized by the measured columns, so ASan sees a short table.
//
// The first byte picks the Kanji code and whether NAWS starts agreed; then each step is a
// resize (a byte with the top bit set, then rows and columns, 1 to 255) or a received block
// (its length in the low bits, then its bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/app_state.h"
#include "app/screen_size.h"
#include "app/session_loop.h"
#include "fuzz/support/client.h"
#include "fuzz/support/input.h"
#include "pc/dos.h"
#include "pc/hosting.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "term/terminal_state.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckScreen() {
    const pc::TextScreen& s = pc::screen;
    Check(s.cursorRow >= 0 && s.cursorRow < s.rows && s.cursorCol >= 0 && s.cursorCol < s.cols);
    const SessionConfig& c = appState.sessionConfig;
    Check(c.LastRow == s.rows - 1 && c.Columns == s.cols && termState.TabStops != nullptr);
    const ScreenWindow& r = termState.ScrollRegion;
    Check(r.top >= 1 && r.top <= r.bottom && r.bottom <= c.LastRow && r.left >= 1 &&
          r.left <= r.right && r.right <= c.Columns);
}

uint8_t Size(fuzz_support::Input& input) {
    return static_cast<uint8_t>(1 + input.Byte() % 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::Input input(data, size);
    const uint8_t choice = input.Byte();
    fuzz_support::StartClient(choice % fuzz_support::kKanjiCodes);
    appState.sessionConfig.WindowSize = 1;
    // As start-up leaves it: the window measured, then the settings load's follow.
    pc::WindowResized(25, 80);
    pc::DosFollowWindowSize(AdoptScreenSize);
    AdoptScreenSize();
    appState.NawsAgreed = choice & 0x80;
    CheckScreen();
    while (!input.Empty()) {
        const uint8_t step = input.Byte();
        if (step & 0x80) {
            const uint8_t rows = Size(input);
            pc::WindowResized(rows, Size(input));
        } else {
            size_t length = 0;
            const uint8_t* block = input.Piece(1 + step, &length);
            pc::PushKey(0x1C0D);  // a form feed waits for a key
            ScanReceivedBlock(block, static_cast<int>(length));
        }
        CheckScreen();
    }
    return 0;
}
