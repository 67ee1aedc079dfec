// Bytes per second through DOS console output (the ANSI driver on the PC model): byte by byte
// (ConPutChar) and the whole text in one call (ConPutText).
#include <benchmark/benchmark.h>

#include <string>

#include "pc/machine.h"
#include "term/console.h"

namespace {

// Lines that fill the screen and make it scroll, as a host's text does.
std::string AsciiText() {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "The quick brown fox jumps over the lazy dog 0123456789.\r\n";
    return text;
}

// Shift-JIS: hiragana, kanji and full-width letters, 40 double-byte characters a line.
std::string ShiftJisText() {
    const std::string line =
        "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6"
        "\x8e\x9a\x82\xc5\x82\xb7\x81\x42\x82\x60\x82\x61\x82\x62\x8a\xbf\x8e\x9a\x95\x5c";
    std::string text;
    for (int i = 0; i < 200; ++i) text += line + line + "\r\n";
    return text;
}

void WriteThrough(benchmark::State& state, const std::string& text) {
    pc::BootHeadless(25, 80);
    for (auto _ : state) {
        for (unsigned char b : text) ConPutChar(b);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void BM_ConPutCharAscii(benchmark::State& state) {
    WriteThrough(state, AsciiText());
}
void BM_ConPutCharShiftJis(benchmark::State& state) {
    WriteThrough(state, ShiftJisText());
}

void WriteAtOnce(benchmark::State& state, const std::string& text) {
    pc::BootHeadless(25, 80);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (auto _ : state) ConPutText(bytes, text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void BM_ConPutTextAscii(benchmark::State& state) {
    WriteAtOnce(state, AsciiText());
}
void BM_ConPutTextShiftJis(benchmark::State& state) {
    WriteAtOnce(state, ShiftJisText());
}

BENCHMARK(BM_ConPutCharAscii);
BENCHMARK(BM_ConPutTextAscii);
BENCHMARK(BM_ConPutCharShiftJis);
BENCHMARK(BM_ConPutTextShiftJis);

}  // namespace
