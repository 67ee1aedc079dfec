// The renderer's output fed to libvterm at the frame's size must show every glyph in the
// cells the PC screen gives it, with its colours, and the cursor where the frame has it.
#include "tty/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/tty/vterm_screen.h"
#include "tty/held.h"

namespace {

using host_test::ExpectColours;
using host_test::IsBlank;
using host_test::VtermScreen;
using tty::Cell;
using tty::Frame;
using tty::Renderer;

std::vector<uint32_t> CodePoints(std::string_view utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// A PC screen together with what a terminal must show for it.
class ScreenModel {
  public:
    struct Expected {
        Expected(uint32_t c = ' ', uint8_t a = 0x07, int n = 1) : ch(c), attr(a), cells(n) {}
        uint32_t ch;
        uint8_t attr;
        int cells;             // 2: a double-byte character starting here; 0: its right half
        std::u32string marks;  // drawn with the character
    };

    ScreenModel(int rows, int cols) : rows_(rows), cols_(cols), cells_(Size()), expected_(Size()) {}

    // Bytes that each show as one glyph in one cell.
    void PutSingles(int row, int col, uint8_t attr, std::string_view bytes, std::string_view utf8) {
        Put(row, col, attr, bytes, utf8, 1);
    }
    // Lead and trail byte pairs that each show as one glyph over two cells.
    void PutDoubles(int row, int col, uint8_t attr, std::string_view bytes, std::string_view utf8) {
        Put(row, col, attr, bytes, utf8, 2);
    }
    // Characters the PC screen holds whole, one cell each.
    void PutHeld(int row, int col, uint8_t attr, std::string_view utf8) {
        const std::vector<uint32_t> glyphs = CodePoints(utf8);
        for (size_t g = 0; g < glyphs.size(); ++g) {
            cells_[Index(row, col) + g] =
                Cell{tty::kHeldCharacterByte, attr, static_cast<uint16_t>(glyphs[g])};
            expected_[Index(row, col) + g] = Expected{glyphs[g], attr, 1};
        }
    }
    // A character the PC screen holds whole over two cells.
    void PutWide(int row, int col, uint8_t attr, std::string_view utf8) {
        const uint32_t scalar = CodePoints(utf8).at(0);
        cells_[Index(row, col)] =
            Cell{tty::kHeldCharacterByte, attr, tty::HoldCharacter(scalar, 2)};
        cells_[Index(row, col + 1)] = Cell{tty::kHeldCharacterByte, attr, tty::kHeldRightHalf};
        expected_[Index(row, col)] = Expected{scalar, attr, 2};
        expected_[Index(row, col + 1)] = Expected{0, attr, 0};
    }
    // Marks joined to the character that starts at col.
    void PutMarks(int row, int col, std::string_view utf8) {
        for (const uint32_t mark : CodePoints(utf8)) {
            Cell& cell = cells_[Index(row, col)];
            cell.held = tty::HoldWithMark(cell.held, mark);
            expected_[Index(row, col)].marks += static_cast<char32_t>(mark);
        }
    }
    // One half of a wide character without the other, which shows as a blank.
    void PutHalf(int row, int col, uint8_t attr, bool left) {
        cells_[Index(row, col)] = Cell{tty::kHeldCharacterByte, attr,
                                       left ? tty::HoldCharacter(0x1F642, 2) : tty::kHeldRightHalf};
        expected_[Index(row, col)] = Expected{' ', attr, 1};
    }
    void SetCursor(int row, int col, bool visible) {
        cursorRow_ = row;
        cursorCol_ = col;
        visible_ = visible;
    }
    Frame frame() const {
        rowTable_.clear();
        for (int row = 0; row < rows_; ++row) rowTable_.push_back(&cells_[Index(row, 0)]);
        return Frame{rows_, cols_, rowTable_.data(), cursorRow_, cursorCol_, visible_};
    }
    const Expected& ExpectedAt(int row, int col) const { return expected_[Index(row, col)]; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

  private:
    size_t Size() const { return static_cast<size_t>(rows_ * cols_); }
    // Rows are stored rotated by half the height, as a scrolled PC screen holds them: the
    // renderer must find each row through the frame's row table.
    size_t Index(int row, int col) const {
        return static_cast<size_t>((row + rows_ / 2) % rows_ * cols_ + col);
    }

    void Put(int row, int col, uint8_t attr, std::string_view bytes, std::string_view utf8,
             int cells) {
        const std::vector<uint32_t> glyphs = CodePoints(utf8);
        ASSERT_EQ(bytes.size(), glyphs.size() * static_cast<size_t>(cells));
        for (size_t i = 0; i < bytes.size(); ++i) {
            cells_[Index(row, col) + i] = Cell{static_cast<uint8_t>(bytes[i]), attr};
        }
        for (size_t g = 0; g < glyphs.size(); ++g) {
            const size_t at = Index(row, col) + g * static_cast<size_t>(cells);
            expected_[at] = Expected{glyphs[g], attr, cells};
            if (cells == 2) expected_[at + 1] = Expected{0, attr, 0};
        }
    }

    int rows_;
    int cols_;
    std::vector<Cell> cells_;
    std::vector<Expected> expected_;
    mutable std::vector<const Cell*> rowTable_;
    int cursorRow_ = 0;
    int cursorCol_ = 0;
    bool visible_ = true;
};

// Compares every cell and the cursor; returns how many double-byte characters libvterm drew
// one column wide (their right cell must then be a blank in the character's colours).
int ExpectScreen(const VtermScreen& term, const ScreenModel& model) {
    int narrowDoubles = 0;
    for (int row = 0; row < model.rows(); ++row) {
        for (int col = 0; col < model.cols(); ++col) {
            const ScreenModel::Expected& want = model.ExpectedAt(row, col);
            if (want.cells == 0) continue;
            const VTermScreenCell cell = term.CellAt(row, col);
            if (want.ch == ' ') {
                EXPECT_TRUE(IsBlank(cell)) << "row " << row << " col " << col;
            } else {
                EXPECT_EQ(cell.chars[0], want.ch) << "row " << row << " col " << col;
            }
            ExpectColours(cell, want.attr, row, col);
            for (size_t i = 0; i <= want.marks.size() && i + 1 < VTERM_MAX_CHARS_PER_CELL; ++i) {
                const uint32_t mark = i < want.marks.size() ? want.marks[i] : 0;
                EXPECT_EQ(cell.chars[i + 1], mark) << "row " << row << " col " << col;
            }
            if (want.cells == 1) {
                EXPECT_EQ(cell.width, 1) << "row " << row << " col " << col;
            } else if (cell.width == 1) {
                ++narrowDoubles;
                const VTermScreenCell right = term.CellAt(row, col + 1);
                EXPECT_TRUE(IsBlank(right)) << "row " << row << " col " << col + 1;
                ExpectColours(right, want.attr, row, col + 1);
            } else {
                EXPECT_EQ(cell.width, 2) << "row " << row << " col " << col;
            }
        }
    }
    const Frame frame = model.frame();
    EXPECT_EQ(term.CursorVisible(), frame.cursorVisible);
    if (frame.cursorVisible) {
        EXPECT_EQ(term.Cursor().row, frame.cursorRow);
        EXPECT_EQ(term.Cursor().col, frame.cursorCol);
    }
    return narrowDoubles;
}

constexpr std::string_view kGreekSjis =
    "\x83\x9f\x83\xa0\x83\xa1\x83\xa2\x83\xa3\x83\xa4\x83\xa5\x83\xa6\x83\xa7\x83\xa8\x83\xa9"
    "\x83\xaa\x83\xab\x83\xac\x83\xad\x83\xae\x83\xaf\x83\xb0\x83\xb1\x83\xb2\x83\xb3\x83\xb4"
    "\x83\xb5\x83\xb6";
constexpr std::string_view kGreekUtf8 = "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ";
constexpr std::string_view kBoxUtf8 = "─│┌┐┘└├┬┤┴┼━┃┏┓┛┗┣┳┫┻╋┠┯┨┷┿┝┰┥┸╂";
constexpr std::string_view kSymbolsAUtf8 =
    "　、。，．・：；？！゛゜´｀¨＾￣＿ヽヾゝゞ〃仝々〆〇ー―‐／＼～∥｜…‥‘’“";
constexpr std::string_view kSymbolsBUtf8 =
    "”（）〔〕［］｛｝〈〉《》「」『』【】＋－±×÷＝≠＜＞≦≧∞∴♂♀°′″℃￥＄";

// Consecutive Shift-JIS codes from first to last, leaving out those that are no pair.
std::string SjisRun(int first, int last) {
    std::string out;
    for (int code = first; code <= last; ++code) {
        if ((code & 0xFF) == 0x7F) continue;
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
    return out;
}

// One screen with every kind of glyph, on the PC's 80 x 25.
ScreenModel MixedScreen() {
    ScreenModel m(25, 80);
    m.PutSingles(0, 0, 0x1F, "Hello", "Hello");
    m.PutSingles(0, 6, 0x4E, "World", "World");
    m.PutSingles(0, 12, 0x8A, "blink", "blink");
    m.PutSingles(0, 18, 0x70, "rev", "rev");
    m.PutSingles(0, 75, 0x2F, "edge", "edge");
    m.PutSingles(0, 79, 0x0C, "!", "!");
    m.PutDoubles(1, 0, 0x07, "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67",
                 "日本語テキスト");
    m.PutDoubles(1, 78, 0x1E, "\x8a\xbf", "漢");
    m.PutSingles(2, 0, 0x07, "\xb1\xb2\xb3\xb4\xb5", "ｱｲｳｴｵ");
    m.PutSingles(2, 6, 0x07, "\x88 ", "\uFFFD ");          // a lead byte before a space
    m.PutSingles(2, 9, 0x07, "\x85\x40", "\uFFFD\uFFFD");  // a pair CP932 leaves undefined
    m.PutSingles(2, 12, 0x07, "\x80\xa0\xfd", "\uFFFD\uFFFD\uFFFD");
    m.PutSingles(2, 79, 0x07, "\x82", "\uFFFD");  // a lead byte in the last column
    m.PutSingles(3, 0, 0x07,
                 std::string_view("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e"
                                  "\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d"
                                  "\x1e\x1f\x7f",
                                  33),
                 " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂");
    m.PutDoubles(4, 0, 0x0B, kGreekSjis, kGreekUtf8);
    m.PutDoubles(5, 0, 0x17, SjisRun(0x849F, 0x84BE), kBoxUtf8);
    m.PutDoubles(6, 0, 0x07, SjisRun(0x8140, 0x8167), kSymbolsAUtf8);
    m.PutDoubles(7, 0, 0x07, SjisRun(0x8168, 0x8190), kSymbolsBUtf8);
    m.PutHeld(8, 0, 0x1E, "ΑΒΓ─│┌┐→○■①éЖ");
    m.PutDoubles(8, 13, 0x07, "\x8a\xbf", "漢");  // a double-byte character after them
    m.PutHeld(8, 15, 0x07, "├");
    m.PutHeld(8, 79, 0x07, "┐");  // in the last column
    m.PutWide(9, 0, 0x07, "🙂");
    m.PutWide(9, 2, 0x1E, "\U00020000");
    m.PutSingles(9, 4, 0x07, "e", "e");
    m.PutMarks(9, 4, "\u0301");
    m.PutSingles(9, 5, 0x07, "o", "o");
    m.PutMarks(9, 5, "\u0301\u0302\u0303\u0304");  // as many as a cell holds
    m.PutDoubles(9, 6, 0x07, "\x82\xa9", "か");
    m.PutMarks(9, 6, "\u3099");
    m.PutWide(9, 8, 0x07, "🙂");
    m.PutMarks(9, 8, "\uFE0F");
    m.PutHeld(9, 10, 0x07, "é");
    m.PutMarks(9, 10, "\u0323");
    m.PutSingles(9, 11, 0x07, " ", " ");
    m.PutMarks(9, 11, "\u0301");  // a mark over a blank
    m.PutHalf(9, 12, 0x2F, false);
    m.PutHalf(9, 14, 0x2F, true);
    m.PutWide(9, 78, 0x07, "🙂");  // in the last two columns
    m.PutHalf(10, 79, 0x07, true);   // a left half in the last column
    m.PutDoubles(23, 78, 0x07, "\x83\xb6", "Ω");
    m.PutSingles(24, 0, 0x70, "status", "status");
    m.PutDoubles(24, 78, 0x70, "\x84\xa0", "│");  // the bottom right corner must not scroll
    m.SetCursor(10, 5, true);
    return m;
}

TEST(Renderer, FullFrameMatchesTerminalEmulator) {
    const ScreenModel model = MixedScreen();
    VtermScreen term(model.rows(), model.cols());
    Renderer renderer;
    term.Feed(renderer.Render(model.frame()));
    // Greek, box drawing and several symbols are ambiguous for libvterm and drawn narrow:
    // the check above sees them and their right cells.
    EXPECT_GT(ExpectScreen(term, model), 24);
}

TEST(Renderer, LaterFramesSendOnlyTheChangesAndStayExact) {
    ScreenModel model = MixedScreen();
    VtermScreen term(model.rows(), model.cols());
    Renderer renderer;
    term.Feed(renderer.Render(model.frame()));

    struct Step {
        const char* what;
        void (*change)(ScreenModel&);
        size_t maxBytes;
    };
    const Step steps[] = {
        {"one ASCII cell", [](ScreenModel& m) { m.PutSingles(0, 2, 0x1F, "L", "L"); }, 32},
        {"one attribute", [](ScreenModel& m) { m.PutSingles(0, 6, 0x4F, "W", "W"); }, 32},
        {"a Greek letter", [](ScreenModel& m) { m.PutDoubles(4, 2, 0x0B, "\x83\xa6", "Θ"); }, 32},
        {"a trail byte becomes a space",
         [](ScreenModel& m) { m.PutSingles(1, 4, 0x07, "\x8c ", "\uFFFD "); }, 64},
        {"a wide character over the halves of two others",
         [](ScreenModel& m) {
             m.PutSingles(1, 6, 0x07, "x", "x");
             m.PutDoubles(1, 7, 0x07, "\x8a\xbf", "漢");
             m.PutSingles(1, 9, 0x07, "\x4c", "L");  // the trail byte left alone
         },
         64},
        {"ambiguous over ASCII", [](ScreenModel& m) { m.PutDoubles(0, 1, 0x1F, "\x83\xbf", "α"); },
         64},
        {"a held character for another", [](ScreenModel& m) { m.PutHeld(8, 1, 0x1E, "β"); }, 32},
        {"a held character over half a double-byte one",
         [](ScreenModel& m) {
             m.PutHeld(8, 13, 0x07, "┼");
             m.PutSingles(8, 14, 0x07, "y", "y");
         },
         64},
        {"a double-byte character over held ones",
         [](ScreenModel& m) { m.PutDoubles(8, 4, 0x1E, "\x83\xbf", "α"); }, 64},
        {"a wide character over two letters",
         [](ScreenModel& m) { m.PutWide(0, 1, 0x1F, "\U00020000"); }, 64},
        {"letters over a wide character",
         [](ScreenModel& m) { m.PutSingles(9, 0, 0x07, "ab", "ab"); }, 32},
        {"a mark joins a letter", [](ScreenModel& m) { m.PutMarks(0, 3, "\u0301"); }, 32},
        {"a wide character loses its right half",
         [](ScreenModel& m) {
             m.PutHalf(9, 2, 0x1E, true);
             m.PutSingles(9, 3, 0x1E, "z", "z");
         },
         64},
        {"cursor moves", [](ScreenModel& m) { m.SetCursor(24, 79, true); }, 16},
        {"cursor hidden", [](ScreenModel& m) { m.SetCursor(24, 79, false); }, 16},
        {"nothing", [](ScreenModel&) {}, 0},
        {"cursor shown again", [](ScreenModel& m) { m.SetCursor(3, 3, true); }, 16},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(model);
        const std::string bytes = renderer.Render(model.frame());
        EXPECT_LE(bytes.size(), step.maxBytes);
        term.Feed(bytes);
        ExpectScreen(term, model);
    }
}

TEST(Renderer, RedrawsEverythingAfterInvalidateOrResize) {
    ScreenModel model = MixedScreen();
    Renderer renderer;
    const std::string first = renderer.Render(model.frame());
    renderer.Invalidate();
    EXPECT_EQ(renderer.Render(model.frame()), first);

    ScreenModel small(10, 40);
    small.PutDoubles(0, 38, 0x07, "\x83\x9f", "Α");
    small.SetCursor(9, 39, false);
    VtermScreen term(small.rows(), small.cols());
    term.Feed("garbage left by another program");
    term.Feed(renderer.Render(small.frame()));
    ExpectScreen(term, small);
}

// Lines handed with a frame reach the terminal's scrollback in order, with their glyphs and
// colours, more of them than the frame has rows, on a frame drawn by difference and on one drawn
// whole; the frames after them are drawn by difference from the scrolled picture.
TEST(Renderer, ScrolledOffLinesReachTheScrollbackInOrder) {
    constexpr int kLines = 60;
    std::vector<ScreenModel> lines;
    for (int n = 0; n < kLines; ++n) {
        ScreenModel line(1, 80);
        const std::string number = "line " + std::to_string(n);
        line.PutSingles(0, 0, static_cast<uint8_t>(1 + n % 15), number, number);
        line.PutDoubles(0, 40 + n % 2, 0x1E, "\x93\xfa\x96\x7b", "日本");
        lines.push_back(line);
    }
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "drawn whole" : "drawn by difference");
        ScreenModel model = MixedScreen();
        VtermScreen term(model.rows(), model.cols());
        Renderer renderer;
        term.Feed(renderer.Render(model.frame()));
        std::vector<const Cell*> scrolled;
        for (const ScreenModel& line : lines) scrolled.push_back(line.frame().rowCells[0]);
        Frame frame = model.frame();
        frame.scrolledOff = scrolled.data();
        frame.scrolledOffCount = kLines;
        if (whole) renderer.Invalidate();
        term.Feed(renderer.Render(frame));
        ExpectScreen(term, model);
        ASSERT_EQ(term.Scrollback().size(), static_cast<size_t>(kLines));
        for (int n = 0; n < kLines; ++n) {
            SCOPED_TRACE(n);
            const VtermScreen::Line& got = term.Scrollback()[static_cast<size_t>(n)];
            for (int col = 0; col < 80; ++col) {
                const ScreenModel::Expected& want =
                    lines[static_cast<size_t>(n)].ExpectedAt(0, col);
                if (want.cells == 0) continue;
                const VTermScreenCell& cell = got[static_cast<size_t>(col)];
                if (want.ch == ' ') {
                    EXPECT_TRUE(IsBlank(cell)) << "col " << col;
                } else {
                    EXPECT_EQ(cell.chars[0], want.ch) << "col " << col;
                }
                ExpectColours(cell, want.attr, n, col);
            }
        }
        model.PutSingles(12, 3, 0x2F, "after", "after");
        const std::string after = renderer.Render(model.frame());
        EXPECT_LE(after.size(), 32u);
        term.Feed(after);
        ExpectScreen(term, model);
    }
}

}  // namespace
