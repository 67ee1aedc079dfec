#pragma once

namespace pc {

enum class HostingMode {
    kHeadless,    // tests: no terminal, keys only from PushKey
    kTerminal,    // drawn on the real terminal, keys from it
    kRedirected,  // standard output is no terminal: console bytes go there unchanged
};

void SetHostingMode(HostingMode mode);
HostingMode CurrentHostingMode();
// The next draw redraws the whole screen (after a child program used the terminal).
void InvalidateScreen();

}  // namespace pc
