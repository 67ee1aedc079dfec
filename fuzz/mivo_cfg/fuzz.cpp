// mivo.cfg of any shape: the settings load, the *Hosts alias of the default host as start-up
// looks it up, and the binding of every Alt+letter key as the keyboard translation expands it.
// No crash, no overrun, every text within its limit, an alias an address, and a binding never
// storing more than its text's limit.
//
// The file lives in the target's own folder. A binding may start a shell ($DOS, "!"): PATH names
// only that folder and COMSPEC is unset, so that no shell is found and none runs. Every prompt
// a binding opens (a menu, the file name, a message) is answered with Esc.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app_state.h"
#include "app/config.h"
#include "fuzz/support/client.h"
#include "fuzz/support/temp_folder.h"
#include "local/keyboard.h"
#include "local/local_state.h"
#include "local/macros.h"
#include "pc/keyboard.h"

namespace {

constexpr uint16_t kEsc = 0x011B;
// The Alt+letter scan codes, one run per keyboard row.
constexpr uint8_t kLetterRuns[][2] = {{0x10, 0x19}, {0x1E, 0x26}, {0x2C, 0x32}};

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Within(const char* text, size_t size, size_t limit) {
    return strnlen(text, size) <= limit;
}

void CheckSettings(const SessionConfig& c) {
    Check(Within(c.TermType, sizeof c.TermType, 30) &&
          Within(c.DefaultHost, sizeof c.DefaultHost, 60) &&
          Within(c.LogDir, sizeof c.LogDir, 128));
    Check(c.KanjiCode < fuzz_support::kKanjiCodes && c.LineDelimiter <= kDelimLf &&
          c.RecordLog <= 1 && c.WindowSize <= 1);
}

void CheckAlias() {
    char hostText[kHostTextSize];
    std::strcpy(hostText, appState.sessionConfig.DefaultHost);
    if (LookupHostAlias(hostText)) Check(hostText[0] >= '0' && hostText[0] <= '9');
    Check(Within(hostText, sizeof hostText, kHostTextSize - 1));
}

// Exactly the room of one binding, on the heap, so that an overrun is seen.
void CheckBinding(uint8_t scanCode) {
    const std::unique_ptr<uint8_t[]> stored(new uint8_t[kMacroTextMax]);
    uint8_t* pos = stored.get();
    int count = 0;
    RunMacroKey(scanCode, pos, count);
    Check(pos == stored.get() + count && count <= kMacroTextMax);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("PATH", fuzz_support::TempFolder().c_str(), 1);
    unsetenv("COMSPEC");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::StartClient(0);
    pc::SetKeyWaitHook([] { pc::PushKey(kEsc); });
    std::strcpy(localState.ConfigPath, fuzz_support::WriteTempFile("mivo.cfg", data, size).c_str());
    Check(LoadSettings() == 1);
    CheckSettings(appState.sessionConfig);
    CheckAlias();
    for (const auto& run : kLetterRuns) {
        for (int scanCode = run[0]; scanCode <= run[1]; ++scanCode) CheckBinding(scanCode);
    }
    return 0;
}
