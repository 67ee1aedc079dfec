// A file of any bytes sent with the file send, its name typed on the prompt line, in any Kanji
// code and line delimiter, with or without the local echo: no crash, no overrun, and the CR LF
// pairs are rewritten as in the whole file wherever the chunks split it (what went out equals
// what CR LF sent, rewritten in one piece).
//
// The first byte picks the Kanji code, the delimiter and the echo; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "fuzz/support/client.h"
#include "fuzz/support/input.h"
#include "fuzz/support/temp_folder.h"
#include "local/file_send.h"
#include "local/local_state.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "tests/support/recording_transport.h"

namespace {

std::string fileName;
bool nameTyped;

// The name prompt's wait: the name and Enter; any later wait (a message): Esc.
void TypeName() {
    if (nameTyped) {
        pc::PushKey(0x011B);
        return;
    }
    for (char c : fileName) pc::PushKey(static_cast<uint8_t>(c));
    pc::PushKey(0x1C0D);
    nameTyped = true;
}

std::string Send(uint16_t kanjiCode, uint16_t delimiter, uint16_t echo) {
    fuzz_support::StartClient(kanjiCode);
    appState.sessionConfig.LineDelimiter = delimiter;
    appState.LocalEcho = echo;
    nameTyped = false;
    pc::SetKeyWaitHook(TypeName);
    SendFile(localState.KanjiSend);
    while (FileSendRunning()) StepFileSend(pc::DosMilliseconds());  // the host takes it all
    return testing_support::Sent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::Input input(data, size);
    const uint8_t choice = input.Byte();
    size_t length = 0;
    const uint8_t* file = input.Piece(input.Left(), &length);
    fileName = fuzz_support::WriteTempFile("send", file, length);
    const uint16_t kanjiCode = choice % fuzz_support::kKanjiCodes;
    const std::string asIs = Send(kanjiCode, kDelimCrLf, choice >> 2 & 1);
    const std::string sent = Send(
        kanjiCode, static_cast<uint16_t>(choice >> 3 & 1 ? kDelimLf : kDelimCr), choice >> 4 & 1);
    std::vector<uint8_t> whole(asIs.size());
    const int wholeLength = ConvertLineDelimiters(reinterpret_cast<const uint8_t*>(asIs.data()),
                                                  static_cast<int>(asIs.size()), whole.data());
    if (sent != std::string(whole.begin(), whole.begin() + wholeLength)) std::abort();
    return 0;
}
