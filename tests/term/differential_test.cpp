// Replays what real programs wrote to an 80 x 24 pseudo-terminal (tests/term/fixtures, made by
// tests/term/capture/capture.py) into the interpreter on an 80 x 25 PC screen and into
// libvterm at 80 x 24, and compares the characters of the 24 rows wherever the program had
// finished drawing (each mark and the end).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/vterm_screen.h"
#include "tests/term/term_fixture.h"

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<size_t> ReadMarks(const std::string& path) {
    std::ifstream in(path);
    std::vector<size_t> marks;
    for (size_t m; in >> m;) marks.push_back(m);
    return marks;
}

// The rows (1-based) as this terminal shows them: ASCII as itself, anything else as '?'.
std::string OurRow(int r) {
    std::string row;
    for (int c = 1; c <= kCols; ++c) {
        const uint8_t ch = term_test::CellChar(r, c);
        row += (ch >= 0x20 && ch < 0x7F) ? static_cast<char>(ch) : '?';
    }
    return row;
}

bool HasShiftGlyph(int r) {
    for (int c = 1; c <= kCols; ++c) {
        const uint8_t ch = term_test::CellChar(r, c);
        if (ch == 0x0E || ch == 0x0F) return true;
    }
    return false;
}

std::string VtermRow(const host_test::VtermScreen& vt, int r) {
    std::string row;
    for (int c = 0; c < kCols; ++c) {
        const uint32_t ch = vt.CellAt(r - 1, c).chars[0];
        row += ch == 0 ? ' ' : (ch >= 0x20 && ch < 0x7F) ? static_cast<char>(ch) : '?';
    }
    return row;
}

bool HasLineDrawing(const host_test::VtermScreen& vt, int r) {
    for (int c = 0; c < kCols; ++c) {
        const uint32_t ch = vt.CellAt(r - 1, c).chars[0];
        if (ch >= 0x2500 && ch <= 0x257F) return true;
    }
    return false;
}

// How the two screens may differ.
enum class Expect {
    kIdentical,
    // SO and SI switch a VT100 to its line-drawing set; this terminal shows them as PC glyphs
    // and the letters as letters. Only rows holding those glyphs, where the program drew lines,
    // may differ.
    kLineDrawingAsGlyphs,
};

struct FixtureCase {
    const char* name;
    Expect expect;
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.name;
}

class Replay : public testing::TestWithParam<FixtureCase> {};

TEST_P(Replay, ScreensAgree) {
    const FixtureCase& fixture = GetParam();
    const std::string base = std::string(MIVO_TERM_FIXTURES) + "/" + fixture.name;
    const std::string bytes = ReadFile(base + ".bin");
    ASSERT_FALSE(bytes.empty()) << base;
    std::vector<size_t> marks = ReadMarks(base + ".marks");
    marks.push_back(bytes.size());
    term_test::StartTerminal(kRows + 1, kCols);
    host_test::VtermScreen vt(kRows, kCols);
    int expectedDifferences = 0;
    size_t done = 0;
    for (size_t mark : marks) {
        const std::string_view part(bytes.data() + done, mark - done);
        term_test::Feed(part);
        vt.Feed(part);
        done = mark;
        for (int r = 1; r <= kRows; ++r) {
            const std::string ours = OurRow(r);
            const std::string theirs = VtermRow(vt, r);
            if (ours == theirs) continue;
            SCOPED_TRACE("at byte " + std::to_string(mark) + ", row " + std::to_string(r) +
                         "\n  mivo  |" + ours + "|\n  vterm |" + theirs + "|");
            switch (fixture.expect) {
                case Expect::kIdentical:
                    ADD_FAILURE();
                    break;
                case Expect::kLineDrawingAsGlyphs:
                    EXPECT_TRUE(HasShiftGlyph(r));
                    EXPECT_TRUE(HasLineDrawing(vt, r));
                    break;
            }
            ++expectedDifferences;
        }
    }
    // A fixture that expects a difference must show it, or its reason is stale.
    if (fixture.expect != Expect::kIdentical) {
        EXPECT_GT(expectedDifferences, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Replay,
                         testing::Values(FixtureCase{"vim-vt100", Expect::kIdentical},
                                         FixtureCase{"vim-mivo", Expect::kIdentical},
                                         FixtureCase{"less-vt100", Expect::kIdentical},
                                         FixtureCase{"less-mivo", Expect::kIdentical},
                                         FixtureCase{"ls-vt100", Expect::kIdentical},
                                         FixtureCase{"ls-mivo", Expect::kIdentical},
                                         FixtureCase{"scroll-vt100", Expect::kIdentical},
                                         FixtureCase{"scroll-mivo", Expect::kIdentical},
                                         FixtureCase{"dialog-vt100", Expect::kLineDrawingAsGlyphs},
                                         FixtureCase{"dialog-mivo", Expect::kIdentical},
                                         FixtureCase{"tput-vt100", Expect::kIdentical},
                                         FixtureCase{"tput-mivo", Expect::kIdentical}),
                         [](const testing::TestParamInfo<FixtureCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
