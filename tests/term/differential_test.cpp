// Replays what real programs wrote to an 80 x 24 pseudo-terminal (tests/term/fixtures, made by
// tests/term/capture/capture.py) into the interpreter on an 80 x 25 PC screen and into
// libvterm at 80 x 24, and compares the characters of the 24 rows wherever the program had
// finished drawing (each mark and the end).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/term/term_fixture.h"
#include "tests/tty/vterm_screen.h"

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

void AppendUtf8(std::string& text, uint32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The rows (1-based) as this terminal shows them: ASCII and the characters held in cells as
// themselves, any other byte as '?'.
std::string OurRow(int r) {
    std::string row;
    for (int c = 1; c <= kCols; ++c) {
        const uint8_t ch = term_test::CellChar(r, c);
        if (const uint32_t held = term_test::CellScalar(r, c)) {
            AppendUtf8(row, held);
        } else {
            row += (ch >= 0x20 && ch < 0x7F) ? static_cast<char>(ch) : '?';
        }
    }
    return row;
}

std::string VtermRow(const host_test::VtermScreen& vt, int r) {
    std::string row;
    for (int c = 0; c < kCols; ++c) {
        const uint32_t ch = vt.CellAt(r - 1, c).chars[0];
        if (ch == 0) {
            row += ' ';
        } else if (ch < 0x20 || ch == 0x7F) {
            row += '?';
        } else {
            AppendUtf8(row, ch);
        }
    }
    return row;
}

class Replay : public testing::TestWithParam<const char*> {};

TEST_P(Replay, ScreensAgree) {
    const std::string base = std::string(MIVO_TERM_FIXTURES) + "/" + GetParam();
    const std::string bytes = ReadFile(base + ".bin");
    ASSERT_FALSE(bytes.empty()) << base;
    std::vector<size_t> marks = ReadMarks(base + ".marks");
    marks.push_back(bytes.size());
    term_test::StartTerminal(kRows + 1, kCols);
    host_test::VtermScreen vt(kRows, kCols);
    size_t done = 0;
    for (size_t mark : marks) {
        const std::string_view part(bytes.data() + done, mark - done);
        term_test::Feed(part);
        vt.Feed(part);
        done = mark;
        for (int r = 1; r <= kRows; ++r) {
            EXPECT_EQ(OurRow(r), VtermRow(vt, r)) << "at byte " << mark << ", row " << r;
        }
    }
}

// With vt100 dialog draws its boxes in the DEC special graphics through SO and SI; with mivo
// through ESC ( 0 and ESC ( B.
INSTANTIATE_TEST_SUITE_P(Fixtures, Replay,
                         testing::Values("vim-vt100", "vim-mivo", "less-vt100", "less-mivo",
                                         "ls-vt100", "ls-mivo", "scroll-vt100", "scroll-mivo",
                                         "dialog-vt100", "dialog-mivo", "tput-vt100", "tput-mivo"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
