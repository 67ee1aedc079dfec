/*
 * Rebuilds the client's global state in place, so that a target can call it before each run and
 * leftovers of the last one don't carry over.
 */
#include "fuzz/support/client.h"

#include <cstring>

#include "app/app_state.h"
#include "app/screen_size.h"
#include "local/local_state.h"
#include "pc/machine.h"
#include "term/console.h"
#include "term/terminal_state.h"
#include "tests/support/recording_transport.h"

namespace fuzz_support {

void StartClient(uint16_t kanjiCode) {
    // Goes before termState.Reset(), while termState.TabStops still refers to the previous run's
    // tab stops.
    FreeTabStops();
    pc::BootHeadless(25, 80);
    appState.Reset();
    termState.Reset();
    localState.Reset();
    LinkLowerLayers();
    appState.sessionConfig.KanjiCode = kanjiCode;
    std::strcpy(appState.sessionConfig.TermType, "vt100");
    ShiftStatusSet(1);
    MeasureScreen();
    if (!AllocateTabStops()) __builtin_trap();
    termState.ScrollRegion = ScreenWindowFull();
    testing_support::FailWrites(false);
    testing_support::ClearSent();
}

}  // namespace fuzz_support
