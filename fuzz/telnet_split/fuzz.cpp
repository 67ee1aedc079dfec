// Where the stack splits what a host sends must not matter: a stream of any bytes goes through
// the Telnet recogniser whole, then cut into blocks at places drawn from the input, then one
// byte per block, and every run must show the same bytes and send the same answers in the same
// writes. The whole stream hands its data on in the longest runs, the last one byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "app/app_state.h"
#include "app/session_config.h"
#include "app/session_loop.h"
#include "local/zmodem_transfer.h"
#include "pc/ansi_driver.h"
#include "pc/machine.h"
#include "term/console.h"
#include "term/terminal_state.h"
#include "tests/support/recording_transport.h"

namespace {

uint8_t tabStops[80];

struct Outcome {
    std::string shown;    // every byte of console output
    std::string answers;  // the writes, separated by "|"
};

void StartSession(uint8_t settings, std::string& shown) {
    pc::BootHeadless(25, 80);
    shown.clear();
    pc::TapConsoleOutput(&shown);
    appState.Reset();
    termState.Reset();
    ResetZmodemReceive();  // nothing an earlier input held as a possible opening
    appState.sessionConfig.KanjiCode = settings % 4;
    appState.sessionConfig.WindowSize = (settings & 4) != 0;
    appState.sessionConfig.LastRow = 24;
    appState.sessionConfig.Columns = 80;
    std::strcpy(appState.sessionConfig.TermType, (settings & 8) != 0 ? "vt\xff" : "vt100");
    LinkLowerLayers();
    for (int i = 0; i < 80; ++i) tabStops[i] = (i > 0 && i % 8 == 0) ? 1 : 0;
    termState.TabStops = tabStops;
    termState.ScrollRegion = ScreenWindowFull();
    testing_support::ClearSent();
}

// The stream in blocks of the given lengths (0: the stream whole), from a fresh session.
template <typename NextLength>
Outcome Run(uint8_t settings, const uint8_t* stream, size_t size, NextLength nextLength) {
    Outcome outcome;
    StartSession(settings, outcome.shown);
    for (size_t pos = 0; pos < size;) {
        const size_t wanted = nextLength();
        const size_t length = wanted == 0 || wanted > size - pos ? size - pos : wanted;
        ScanReceivedBlock(stream + pos, static_cast<int>(length));
        pos += length;
    }
    pc::TapConsoleOutput(nullptr);
    outcome.answers = testing_support::SentWrites("|");
    return outcome;
}

}  // namespace

// The input: a byte of settings (Kanji code, WindowSize, a TermType holding a byte 255), two
// bytes that seed the cuts, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t settings = data[0];
    std::minstd_rand cuts(static_cast<uint32_t>(data[1]) << 8 | data[2]);
    const uint8_t* stream = data + 3;
    const size_t length = size - 3;
    const Outcome whole = Run(settings, stream, length, [] { return size_t{0}; });
    // Mostly short blocks, so that most commands are cut somewhere, now and then a long one.
    const Outcome split = Run(settings, stream, length, [&] {
        const uint32_t draw = cuts();
        return static_cast<size_t>(draw % 8 == 0 ? 1 + draw / 8 % 128 : 1 + draw / 8 % 4);
    });
    const Outcome bytes = Run(settings, stream, length, [] { return size_t{1}; });
    for (const Outcome* other : {&split, &bytes}) {
        if (other->shown != whole.shown || other->answers != whole.answers) std::abort();
    }
    return 0;
}
