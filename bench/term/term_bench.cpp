// TermPutByte (mivo/), and TermPutBytes on the whole stream (runs/), on the 80 x 25 PC screen
// against libvterm's vterm_input_write with its screen layer at 80 x 25, on the same bytes (for
// Shift-JIS, on the same text as UTF-8; Mivo's UTF-8 stream is that very text), in the same
// run. Prints the ratio of each of Mivo's rates to libvterm's for each stream after the table.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <vterm.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "term/interpreter.h"
#include "term/term_link.h"
#include "tests/term/term_fixture.h"

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

// Full lines of printable ASCII: once the cursor is at the bottom every line end scrolls.
std::string AsciiLines() {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        std::string line;
        for (int c = 0; c < 78; ++c) line += static_cast<char>(' ' + (i + c) % 95);
        text += line + "\r\n";
    }
    return text;
}

// The text in another encoding, through iconv.
std::string Convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    std::string in = text;
    std::string out(in.size() * 2, '\0');
    char* ip = in.data();
    size_t inLeft = in.size();
    char* op = out.data();
    size_t outLeft = out.size();
    iconv(cd, &ip, &inLeft, &op, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Japanese text in the given encoding, 39 two-byte characters (78 columns) a line.
std::string Japanese(const char* encoding) {
    const std::string line = Convert(
        "日本語の文章を表示します。漢字と平仮名、カタカナが混じった行が画面を流れていき"
        "ます。",
        encoding, "UTF-8");
    std::string text;
    for (int i = 0; i < 200; ++i) text += line.substr(0, 78) + "\r\n";
    return text;
}

// A cursor move and an SGR before every character.
std::string EscapeHeavy() {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        char seq[32];
        std::snprintf(seq, sizeof seq, "\x1b[%d;%dH\x1b[%d;%dm%c", 1 + i % 24, 1 + (i * 7) % 80,
                      30 + i % 8, 40 + (i / 8) % 8, 'A' + i % 26);
        text += seq;
    }
    return text + "\x1b[0m";
}

// Every captured fixture of the differential test, one after the other.
std::string Fixtures() {
    std::string text;
    for (const char* program : {"vim", "less", "ls", "scroll", "dialog", "tput"}) {
        for (const char* term : {"vt100", "mivo"}) {
            std::ifstream in(std::string(MIVO_TERM_FIXTURES) + "/" + program + "-" + term + ".bin",
                             std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), {});
        }
    }
    return text;
}

void Mivo(benchmark::State& state, const std::string& text, uint16_t kanjiCode) {
    term_test::StartTerminal(kRows, kCols, kanjiCode);
    for (auto _ : state) {
        for (char b : text) TermPutByte(static_cast<uint8_t>(b));
        term_test::ClearSent();  // the status reports some fixtures ask for
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void MivoRuns(benchmark::State& state, const std::string& text, uint16_t kanjiCode) {
    term_test::StartTerminal(kRows, kCols, kanjiCode);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (auto _ : state) {
        TermPutBytes(bytes, text.size());
        term_test::ClearSent();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Vterm(benchmark::State& state, const std::string& text, bool utf8) {
    VTerm* vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, utf8);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    char answers[256];
    for (auto _ : state) {
        vterm_input_write(vt, text.data(), text.size());
        while (vterm_output_read(vt, answers, sizeof answers) > 0) {
        }
    }
    vterm_free(vt);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The console table, then mivo's rate over libvterm's for each stream (the median when the
// runs are repeated).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    rates_[name] = rate->second.value;
                    medians_[name] = true;
                }
            } else if (!medians_[name]) {
                rates_[name] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %14s %14s %8s %14s %8s\n", "stream", "mivo MB/s", "libvterm MB/s",
                    "ratio", "runs MB/s", "ratio");
        // libvterm knows no Shift-JIS (its lead bytes are C1 controls there): the peer of that
        // stream is the same text as UTF-8.
        const std::pair<const char*, const char*> streams[] = {
            {"ascii", "ascii"},      {"euc", "euc"},         {"sjis", "euc-as-utf8"},
            {"utf8", "euc-as-utf8"}, {"escapes", "escapes"}, {"fixtures", "fixtures"},
        };
        for (const auto& [stream, peer] : streams) {
            const double ours = rates_["mivo/" + std::string(stream)];
            const double theirs = rates_["vterm/" + std::string(peer)];
            const double runs = rates_["runs/" + std::string(stream)];
            if (ours > 0 && theirs > 0)
                std::printf("%-12s %14.1f %14.1f %8.2f %14.1f %8.2f\n", stream, ours / 1e6,
                            theirs / 1e6, ours / theirs, runs / 1e6, runs / theirs);
        }
        const double utf8 = rates_["vterm/euc-as-utf8"];
        if (utf8 > 0)
            std::printf("(libvterm on the same Japanese text as UTF-8: %.1f MB/s, ratio %.2f)\n",
                        utf8 / 1e6, rates_["mivo/euc"] / utf8);
    }

  private:
    std::map<std::string, double> rates_;
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    static const std::string ascii = AsciiLines();
    static const std::string euc = Japanese("EUC-JP");
    static const std::string sjis = Japanese("SHIFT_JIS");
    static const std::string japaneseAsUtf8 = Convert(euc, "UTF-8", "EUC-JP");
    static const std::string escapes = EscapeHeavy();
    static const std::string fixtures = Fixtures();

    benchmark::RegisterBenchmark("mivo/ascii", Mivo, ascii, kKanjiSjis);
    benchmark::RegisterBenchmark("runs/ascii", MivoRuns, ascii, kKanjiSjis);
    benchmark::RegisterBenchmark("vterm/ascii", Vterm, ascii, false);
    benchmark::RegisterBenchmark("mivo/euc", Mivo, euc, kKanjiEuc);
    benchmark::RegisterBenchmark("runs/euc", MivoRuns, euc, kKanjiEuc);
    benchmark::RegisterBenchmark("vterm/euc", Vterm, euc, false);
    benchmark::RegisterBenchmark("vterm/euc-as-utf8", Vterm, japaneseAsUtf8, true);
    benchmark::RegisterBenchmark("mivo/sjis", Mivo, sjis, kKanjiSjis);
    benchmark::RegisterBenchmark("runs/sjis", MivoRuns, sjis, kKanjiSjis);
    benchmark::RegisterBenchmark("mivo/utf8", Mivo, japaneseAsUtf8, kKanjiUtf8);
    benchmark::RegisterBenchmark("runs/utf8", MivoRuns, japaneseAsUtf8, kKanjiUtf8);
    benchmark::RegisterBenchmark("mivo/escapes", Mivo, escapes, kKanjiSjis);
    benchmark::RegisterBenchmark("runs/escapes", MivoRuns, escapes, kKanjiSjis);
    benchmark::RegisterBenchmark("vterm/escapes", Vterm, escapes, false);
    benchmark::RegisterBenchmark("mivo/fixtures", Mivo, fixtures, kKanjiSjis);
    benchmark::RegisterBenchmark("runs/fixtures", MivoRuns, fixtures, kKanjiSjis);
    benchmark::RegisterBenchmark("vterm/fixtures", Vterm, fixtures, false);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
