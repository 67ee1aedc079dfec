// The cost of one renderer frame on the PC's 80 x 25 screen of mixed ASCII and Shift-JIS:
// every cell changed, one cell changed, the terminal area scrolled up by one line, the lines of
// a burst handed to the scrollback, and (for comparison) a full redraw of every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tty/renderer.h"
#include "tunables.h"

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

// Rows alternate between ASCII text in several colours and Japanese text with Greek and
// box-drawing characters; variant shifts the text so that two variants differ in every cell.
std::vector<tty::Cell> MixedScreen(int variant) {
    static const std::string ascii = "The quick brown fox jumps over the lazy dog 0123456789. ";
    static const std::string sjis =
        "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41\x83\x9f"
        "\x83\xa0\x84\x9f\x84\xa0\xb1\xb2\xb3\x81\x40";
    std::vector<tty::Cell> cells(kRows * kCols);
    for (int row = 0; row < kRows; ++row) {
        const std::string& text = row % 2 ? sjis : ascii;
        for (int col = 0; col < kCols; ++col) {
            // Japanese rows shift by whole characters, so pairs stay pairs.
            const size_t shift = static_cast<size_t>(variant) * (row % 2 ? 2 : 1);
            tty::Cell& cell = cells[static_cast<size_t>(row * kCols + col)];
            cell.ch = static_cast<uint8_t>(text[(static_cast<size_t>(col) + shift) % text.size()]);
            cell.attr = static_cast<uint8_t>(row % 2 ? 0x07 + variant : 0x1F - variant);
        }
    }
    return cells;
}

// A screen's cells and the row table its frames point into.
struct Screen {
    explicit Screen(int variant) : cells(MixedScreen(variant)) {
        for (int row = 0; row < kRows; ++row)
            rows.push_back(&cells[static_cast<size_t>(row * kCols)]);
    }
    Screen(const Screen&) = delete;
    tty::Frame Frame() const { return tty::Frame{kRows, kCols, rows.data(), 12, 40, true}; }

    std::vector<tty::Cell> cells;
    std::vector<const tty::Cell*> rows;
};

void BM_FullScreenChange(benchmark::State& state) {
    const Screen screens[2] = {Screen(0), Screen(1)};
    tty::Renderer renderer;
    renderer.Render(screens[1].Frame());
    size_t bytes = 0;
    int i = 0;
    for (auto _ : state) {
        const std::string out = renderer.Render(screens[i].Frame());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
        i ^= 1;
    }
    state.counters["bytes/frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullScreenChange);

void BM_OneCellChange(benchmark::State& state) {
    Screen screen(0);
    tty::Renderer renderer;
    renderer.Render(screen.Frame());
    size_t bytes = 0;
    for (auto _ : state) {
        screen.cells[12 * kCols + 40].ch ^= 0x01;
        const std::string out = renderer.Render(screen.Frame());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes/frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneCellChange);

// The terminal area (every row but the last) scrolls up by one line and a new line of the
// mixed text comes in at its bottom, as a shell's output does.
void BM_OneLineScroll(benchmark::State& state) {
    Screen screen(0);
    const std::vector<tty::Cell> text = MixedScreen(0);
    tty::Renderer renderer;
    renderer.Render(screen.Frame());
    std::vector<tty::Cell> gone(kCols);
    const tty::Cell* goneRow = gone.data();
    size_t bytes = 0;
    int line = 0;
    for (auto _ : state) {
        std::copy_n(screen.rows[0], kCols, gone.begin());
        std::rotate(screen.rows.begin(), screen.rows.begin() + 1, screen.rows.end() - 1);
        auto* fresh = const_cast<tty::Cell*>(screen.rows[kRows - 2]);
        line = (line + 1) % kRows;
        std::copy_n(&text[static_cast<size_t>(line * kCols)], kCols, fresh);
        tty::Frame frame = screen.Frame();
        frame.scrolledOff = &goneRow;
        frame.scrolledOffCount = 1;
        const std::string out = renderer.Render(frame);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes/frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneLineScroll);

// A frame that hands held lines to the scrollback, the screen unchanged: the share of them one
// frame takes at the end of a burst, and all that a burst held (ScrollbackLines of them, 10000
// by default) at once, as before the terminal is lent or put back.
void BM_BurstHandOver(benchmark::State& state) {
    const Screen screen(0);
    const int count = static_cast<int>(state.range(0));
    std::vector<tty::Cell> lines;
    for (int line = 0; line < count; line += kRows) {
        const std::vector<tty::Cell> text = MixedScreen(line % 7);
        lines.insert(lines.end(), text.begin(), text.end());
    }
    std::vector<const tty::Cell*> held;
    for (int line = 0; line < count; ++line)
        held.push_back(&lines[static_cast<size_t>(line) * kCols]);
    tty::Renderer renderer;
    renderer.Render(screen.Frame());
    size_t bytes = 0;
    for (auto _ : state) {
        tty::Frame frame = screen.Frame();
        frame.scrolledOff = held.data();
        frame.scrolledOffCount = count;
        const std::string& out = renderer.Render(frame);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes/frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BurstHandOver)
    ->Arg(tunables::kScrollbackLinesPerHandOver)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// The peer: no difference at all, the whole screen drawn every frame.
void BM_FullRedraw(benchmark::State& state) {
    const Screen screen(0);
    tty::Renderer renderer;
    size_t bytes = 0;
    for (auto _ : state) {
        renderer.Invalidate();
        const std::string out = renderer.Render(screen.Frame());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes/frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRedraw);

}  // namespace
