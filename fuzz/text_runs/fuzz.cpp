// The same host output through TermPutByte one byte at a time and through TermPutBytes in
// pieces: the screens, the cursors, the console's bytes, the session logs and what was sent to
// the host must be the same. The first byte picks the Kanji code (low two bits), whether the
// interpreter's wrap is on (bit 2) and whether the host counts East Asian Ambiguous characters
// wide (bit 3), the second the screen size, the third the length of the pieces (1 to 256); the
// rest is the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kanji/codec.h"
#include "pc/ansi_driver.h"
#include "pc/screen.h"
#include "term/interpreter.h"
#include "term/terminal_state.h"
#include "tests/term/term_fixture.h"

namespace {

struct Size {
    int rows, cols;
};
constexpr Size kSizes[] = {{25, 80}, {2, 10}, {1, 1}, {60, 132}, {3, 2}};
constexpr int kKanjiCodes = kanji::kUtf8 + 1;  // two bits: every code

struct Outcome {
    std::vector<tty::Cell> cells;
    int cursorRow, cursorCol;
    uint8_t attribute;
    uint16_t wrapPending;
    std::string console, logged, sent;
    bool operator==(const Outcome&) const = default;
};

template <typename Feed>
Outcome Run(const uint8_t* data, Size size, Feed feed) {
    term_test::StartTerminal(size.rows, size.cols, data[0] % kKanjiCodes);
    if (data[0] & 4) termState.AutoWrap = 0;
    term_test::settings.AmbiguousWide = (data[0] & 8) != 0;
    term_test::ClearSent();
    term_test::CaptureLog();
    Outcome outcome;
    {
        term_test::ConsoleTap tap;
        feed();
        outcome.console = tap.bytes();
    }
    for (int r = 0; r < pc::screen.rows; ++r)
        for (int c = 0; c < pc::screen.cols; ++c) outcome.cells.push_back(pc::screen.At(r, c));
    outcome.cursorRow = pc::screen.cursorRow;
    outcome.cursorCol = pc::screen.cursorCol;
    outcome.attribute = pc::AnsiDriverSnapshot().attribute;
    outcome.wrapPending = termState.WrapPending;
    outcome.logged = term_test::Logged();
    outcome.sent = term_test::Sent();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const Size screen = kSizes[data[1] % (sizeof kSizes / sizeof kSizes[0])];
    const size_t piece = static_cast<size_t>(data[2]) + 1;
    const uint8_t* const stream = data + 3;
    const size_t length = size - 3;
    const Outcome bytes = Run(data, screen, [&] {
        for (size_t i = 0; i < length; ++i) TermPutByte(stream[i]);
    });
    const Outcome runs = Run(data, screen, [&] {
        for (size_t i = 0; i < length; i += piece)
            TermPutBytes(stream + i, std::min(piece, length - i));
    });
    if (!(bytes == runs)) __builtin_trap();
    return 0;
}
