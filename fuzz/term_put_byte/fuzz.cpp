// Arbitrary host output through TermPutByte. The first byte picks the Kanji code (low two
// bits: every code) and how often it is switched while the stream runs (the rest, in steps of 8
// bytes; 0: never), the second the screen size; the rest is the stream. After every byte the cursor
// must be on the screen and the scroll region a band of screen rows.
#include <cstddef>
#include <cstdint>

#include "kanji/codec.h"
#include "pc/screen.h"
#include "term/interpreter.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "tests/term/term_fixture.h"

namespace {

struct Size {
    int rows, cols;
};
constexpr Size kSizes[] = {{25, 80}, {2, 10}, {1, 1}, {60, 132}};
constexpr int kKanjiCodes = kanji::kUtf8 + 1;  // two bits: every code

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckState() {
    Check(pc::screen.cursorRow >= 0 && pc::screen.cursorRow < pc::screen.rows);
    Check(pc::screen.cursorCol >= 0 && pc::screen.cursorCol < pc::screen.cols);
    Check(termState.ScrollRegion.top >= 1 &&
          termState.ScrollRegion.top <= termState.ScrollRegion.bottom &&
          termState.ScrollRegion.bottom <= pc::screen.rows);
    Check(termState.SeqIndex < kSeqBufferSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const Size screen = kSizes[data[1] % (sizeof kSizes / sizeof kSizes[0])];
    term_test::StartTerminal(screen.rows, screen.cols, data[0] % kKanjiCodes);
    term_test::ClearSent();
    const size_t switchEvery = static_cast<size_t>(data[0] >> 2) * 8;
    for (size_t i = 2; i < size; ++i) {
        if (switchEvery && (i - 2) % switchEvery == switchEvery - 1)
            term_test::settings.KanjiCode =
                static_cast<uint16_t>((term_test::settings.KanjiCode + 1) % kKanjiCodes);
        TermPutByte(data[i]);
        CheckState();
    }
    return 0;
}
