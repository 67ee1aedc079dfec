// Keystrokes of any kind through the keyboard translation, turn after turn as the session loop
// takes them, in every Kanji code, with the cursor keys in either mode and the Alt+letter keys
// bound as in a mivo.cfg of the target's own (texts with escapes, one of the longest, one
// refused, the Kanji and line delimiter menus, $EXIT), and Ctrl+] as the escape key that reaches
// them from its command line. The buffer has exactly the room the
// session loop gives it, on the heap, so that ASan sees a turn that stores too much.
//
// The first byte picks the Kanji code and the cursor key mode; then each keystroke is a word
// (character low, scan code high) and its shift flags, and a character that code page 932
// lacks carries three more bytes of its scalar. A read that waits for a key (a trail byte, a
// menu) takes the next keystroke, or Esc once the input is used up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "fuzz/support/client.h"
#include "fuzz/support/input.h"
#include "fuzz/support/temp_folder.h"
#include "local/keyboard.h"
#include "local/local_state.h"
#include "pc/keyboard.h"
#include "term/console.h"
#include "term/terminal_state.h"

namespace {

const std::string kConfig =
    "*Commands\n"
    "a:ls -l\\r\n"
    "e:\\E[0m\\\\\\E\n"
    "l:" +
    std::string(80, 'l') +
    "\n"
    "i:x\x01y\n"
    "k:$KANJI\n"
    "d:$LINEDELIM\n"
    "x:$EXIT\n";

std::string configPath;
fuzz_support::Input* input = nullptr;

constexpr size_t kKeystrokeBytes = 3;

// False at the end of the input, or when the keyboard buffer is full.
bool PushNextKey() {
    if (input->Left() < kKeystrokeBytes) return false;
    const uint16_t key = input->Word();
    const uint8_t flags = input->Byte();
    const uint32_t scalar = key == kUnicodeKey ? input->Word() | uint32_t{input->Byte()} << 16 : 0;
    return pc::PushKey(key, flags, scalar);
}

void KeyWait() {
    if (!PushNextKey()) pc::PushKey(0x011B);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    configPath = fuzz_support::WriteTempFile(
        "mivo.cfg", reinterpret_cast<const uint8_t*>(kConfig.data()), kConfig.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::Input in(data, size);
    input = &in;
    const uint8_t choice = in.Byte();
    fuzz_support::StartClient(choice % fuzz_support::kKanjiCodes);
    appState.sessionConfig.EscapeKey = 0x1D;
    termState.AppCursorKeys = choice >> 2 & 1;
    std::strcpy(localState.ConfigPath, configPath.c_str());
    pc::SetKeyWaitHook(KeyWait);
    std::vector<uint8_t> buffer(kKeyBufferSize);
    while (in.Left() >= kKeystrokeBytes || pc::KeysWaiting() > 0) {
        while (PushNextKey()) {
        }
        if (TranslateKeys(buffer.data(), kKeyLimit) < 0) break;
    }
    return 0;
}
