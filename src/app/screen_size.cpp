#include "app/screen_size.h"

#include <new>

#include "app/app_state.h"
#include "app/session_config.h"
#include "app/telnet.h"
#include "local/prompt.h"
#include "term/actions.h"
#include "term/console.h"
#include "term/terminal_state.h"

void MeasureScreen() {
    const ScreenWindow full = ScreenWindowWhole();
    appState.sessionConfig.LastRow = static_cast<uint16_t>(full.bottom - 1);
    appState.sessionConfig.Columns = full.right;
}

bool AllocateTabStops() {
    termState.TabStops = new (std::nothrow) uint8_t[appState.sessionConfig.Columns];
    if (!termState.TabStops) return false;
    TabStopsDefault(appState.sessionConfig.Columns);
    return true;
}

void FreeTabStops() {
    delete[] termState.TabStops;
    termState.TabStops = nullptr;
}

void AdoptScreenSize() {
    MeasureScreen();
    const SessionConfig& config = appState.sessionConfig;
    termState.ScrollRegion = {1, 1, static_cast<uint8_t>(config.Columns),
                              static_cast<uint8_t>(config.LastRow)};
    // Without memory the old stops must not stay: they are too few for a wider screen, and a
    // missing table makes a tab do nothing.
    FreeTabStops();
    AllocateTabStops();
    ClearPromptLine();
    if (appState.NawsAgreed) TelnetSendWindowSize();
}
