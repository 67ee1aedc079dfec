// Every capability of the mivo terminfo, as a program would send it, on this terminal (80 x 25
// PC screen) and on libvterm (80 x 24): the same characters on the 24 rows, the same cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/screen.h"
#include "tests/term/term_fixture.h"
#include "tests/term/terminfo_caps.h"
#include "tests/tty/vterm_screen.h"

namespace {

using term_test::TerminfoString;

constexpr int kRows = 24;
constexpr int kCols = 80;

// A row of libvterm's screen as text (0-based).
std::u32string TheirRow(const host_test::VtermScreen& vt, int row) {
    std::u32string text;
    for (int c = 0; c < kCols; ++c) {
        const VTermScreenCell cell = vt.CellAt(row, c);
        text += cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ';
    }
    return text;
}

std::u32string OurRow(int row) {  // 0-based: ASCII, and the characters held in cells
    std::u32string text;
    for (int c = 0; c < kCols; ++c) {
        const tty::Cell cell = pc::screen.At(row, c);
        text += cell.held ? static_cast<char32_t>(cell.held) : static_cast<char32_t>(cell.ch);
    }
    return text;
}

// One piece of a program's output: a capability with its parameters, or literal text. The text is
// borrowed, so the string behind it must live until Render has run.
struct Step {
    const char* capability;  // null: text
    std::vector<long> params;
    const char* text = "";
};

std::string Render(const std::vector<Step>& steps) {
    std::string bytes;
    for (const Step& step : steps) {
        if (!step.capability) {
            bytes += step.text;
            continue;
        }
        std::string filled;
        // An initializer_list cannot be built from a vector, so each parameter count is spelled
        // out. A step carries at most two parameters; TerminfoString passes 0 for the rest, so
        // {"sgr", {1, 0}} sets the first of nine.
        switch (step.params.size()) {
            case 0:
                filled = TerminfoString(step.capability);
                break;
            case 1:
                filled = TerminfoString(step.capability, {step.params[0]});
                break;
            default:
                filled = TerminfoString(step.capability, {step.params[0], step.params[1]});
        }
        // Without this check a missing capability would add no bytes to either terminal, and the
        // two would agree about nothing.
        EXPECT_FALSE(filled.empty()) << "mivo has no " << step.capability;
        bytes += filled;
    }
    return bytes;
}

// What a full-screen program does first: clear, draw 24 rows of text (short of the last
// column), put the cursor at row 10, column 20.
std::vector<Step> Prelude() {
    std::vector<Step> steps = {{"clear", {}}};
    // The steps point into these strings, so they must outlive this call. The next call clears
    // them, so the steps of one prelude have to be rendered before another is made.
    static std::vector<std::string> rows;
    rows.clear();
    // Row 1 is "row 1", a blank, the alphabet and twenty A's: 52 characters. Number and tail
    // letter differ from row to row, so a line scrolled to the wrong place shows up in the
    // comparison.
    for (int r = 0; r < kRows; ++r)
        rows.push_back("row " + std::to_string(r + 1) + " abcdefghijklmnopqrstuvwxyz" +
                       std::string(20, static_cast<char>('A' + r)));
    // A loop of its own, because push_back may move the strings while the vector grows. The
    // pointers are taken once all the rows are in place.
    for (int r = 0; r < kRows; ++r) {
        steps.push_back({"cup", {r, 0}});
        steps.push_back({nullptr, {}, rows[r].c_str()});
    }
    // cup counts from 0 in terminfo, here and in the cases below.
    steps.push_back({"cup", {9, 19}});
    return steps;
}

// The name also becomes the name of the test, so it must be unique and made of letters and digits.
struct CapCase {
    const char* name;
    std::vector<Step> steps;  // after the prelude; a marker 'X' is written after them
};

// GoogleTest finds this by argument type and prints the case by name instead of dumping its bytes.
void PrintTo(const CapCase& c, std::ostream* os) {
    *os << c.name;
}

class Capability : public testing::TestWithParam<CapCase> {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(term_test::LoadTerminfo(MIVO_TERMINFO_DIR, "mivo")) << MIVO_TERMINFO_DIR;
    }
};

TEST_P(Capability, ShowsAsOnLibvterm) {
    std::vector<Step> steps = Prelude();
    for (const Step& step : GetParam().steps) steps.push_back(step);
    steps.push_back({nullptr, {}, "X"});
    const std::string bytes = Render(steps);
    term_test::StartTerminal(kRows + 1, kCols);
    term_test::ClearSent();
    host_test::VtermScreen vt(kRows, kCols, true);
    term_test::Feed(bytes);
    vt.Feed(bytes);
    for (int r = 0; r < kRows; ++r) EXPECT_EQ(OurRow(r), TheirRow(vt, r)) << "row " << r + 1;
    EXPECT_EQ(pc::screen.cursorRow, vt.Cursor().row);
    EXPECT_EQ(pc::screen.cursorCol, vt.Cursor().col);
    EXPECT_EQ((pc::screen.cursorShape & 0x2000) == 0, vt.CursorVisible());
    EXPECT_EQ(term_test::Sent(), vt.Answers());
}

INSTANTIATE_TEST_SUITE_P(
    Mivo, Capability,
    testing::Values(
        CapCase{"cup", {{"cup", {4, 6}}}}, CapCase{"home", {{"home", {}}}},
        CapCase{"cuu1", {{"cuu1", {}}}}, CapCase{"cud1", {{"cud1", {}}}},
        CapCase{"cuf1", {{"cuf1", {}}}}, CapCase{"cub1", {{"cub1", {}}}},
        CapCase{"cuu", {{"cuu", {3}}}}, CapCase{"cud", {{"cud", {3}}}},
        CapCase{"cuf", {{"cuf", {3}}}}, CapCase{"cub", {{"cub", {3}}}}, CapCase{"cr", {{"cr", {}}}},
        CapCase{"el", {{"el", {}}}}, CapCase{"el1", {{"el1", {}}}}, CapCase{"ed", {{"ed", {}}}},
        CapCase{"clear", {{"clear", {}}}},
        // Programs insert and delete lines from column 1 (see LinesLeaveTheCursorInColumnOne).
        CapCase{"il1", {{"cr", {}}, {"il1", {}}}}, CapCase{"il", {{"cr", {}}, {"il", {3}}}},
        CapCase{"dl1", {{"cr", {}}, {"dl1", {}}}}, CapCase{"dl", {{"cr", {}}, {"dl", {3}}}},
        CapCase{"ich1", {{"ich1", {}}}}, CapCase{"ich", {{"ich", {4}}}},
        CapCase{"dch1", {{"dch1", {}}}}, CapCase{"dch", {{"dch", {4}}}},
        CapCase{"indMiddle", {{"ind", {}}}},
        CapCase{"indBottomScrolls", {{"cup", {23, 5}}, {"ind", {}}, {"ind", {}}}},
        CapCase{"riTopScrolls", {{"cup", {0, 5}}, {"ri", {}}}},
        CapCase{"csrInd",
                {{"csr", {4, 14}},
                 {"cup", {14, 2}},
                 {"ind", {}},
                 {"ind", {}},
                 {"csr", {0, 23}},
                 {"cup", {20, 3}}}},
        CapCase{"csrRi", {{"csr", {4, 14}}, {"cup", {4, 2}}, {"ri", {}}, {"csr", {0, 23}}}},
        CapCase{"csrIlDl",
                {{"csr", {4, 14}},
                 {"cup", {8, 2}},
                 {"il", {2}},
                 {"cup", {6, 0}},
                 {"dl", {1}},
                 {"csr", {0, 23}}}},
        CapCase{"htDefaultStops", {{"cr", {}}, {"ht", {}}, {"ht", {}}}},
        CapCase{"hts", {{"cup", {9, 4}}, {"hts", {}}, {"cr", {}}, {"ht", {}}}},
        CapCase{"tbcThenHts", {{"tbc", {}}, {"cup", {9, 30}}, {"hts", {}}, {"cr", {}}, {"ht", {}}}},
        // A program's own screen, and the screen before it back when it ends.
        CapCase{"smcupRmcup",
                {{"smcup", {}},
                 {"cup", {3, 4}},
                 {nullptr, {}, "full-screen program\n\n"},
                 {"cup", {23, 0}},
                 {"ind", {}},
                 {"rmcup", {}}}},
        CapCase{"smcupClears", {{"smcup", {}}, {nullptr, {}, "on"}}},
        CapCase{"scRc", {{"sc", {}}, {"cup", {2, 2}}, {nullptr, {}, "moved"}, {"rc", {}}}},
        CapCase{"rmamOverwritesLastColumn",
                {{"rmam", {}}, {"cup", {9, 77}}, {nullptr, {}, "abcd"}, {"smam", {}}}},
        CapCase{"amDeferredWrap", {{"cup", {9, 78}}, {nullptr, {}, "ab"}}},
        CapCase{"amWrapThenCr", {{"cup", {9, 78}}, {nullptr, {}, "ab\r"}}},
        CapCase{"civis", {{"civis", {}}}}, CapCase{"cnorm", {{"civis", {}}, {"cnorm", {}}}},
        CapCase{"renditions",
                {{"bold", {}},
                 {nullptr, {}, "b"},
                 {"rev", {}},
                 {"blink", {}},
                 {"invis", {}},
                 {nullptr, {}, "i"},
                 {"sgr0", {}},
                 {"smso", {}},
                 {"rmso", {}}}},
        CapCase{"sgr", {{"sgr", {1, 0}}, {nullptr, {}, "s"}, {"sgr0", {}}}},
        CapCase{"colours",
                {{"setaf", {1}}, {"setab", {4}}, {nullptr, {}, "c"}, {"op", {}}, {"sgr0", {}}}},
        CapCase{"u7", {{"cup", {2, 6}}, {"u7", {}}}}, CapCase{"u9", {{"u9", {}}}},
        CapCase{"ech", {{"ech", {5}}}}, CapCase{"hpa", {{"hpa", {30}}}},
        CapCase{"vpa", {{"vpa", {5}}}}, CapCase{"cbt", {{"cup", {9, 40}}, {"cbt", {}}}},
        CapCase{"indn", {{"indn", {2}}}}, CapCase{"rin", {{"rin", {2}}}},
        CapCase{"insertMode",
                {{"smir", {}},
                 {nullptr, {}, "ins"},
                 {"cup", {2, 2}},
                 {nullptr, {}, "i"},
                 {"rmir", {}},
                 {nullptr, {}, "x"}}},
        CapCase{"rs1", {{"rs1", {}}, {nullptr, {}, "after"}}},
        // Line drawing: every character of acsc but y and z (less-equal and greater-equal,
        // which libvterm draws slanted), and an attribute change in between.
        CapCase{"acs",
                {{"smacs", {}},
                 {nullptr, {}, "`afgjklmnopqrstuvwx{|}~"},
                 {"rmacs", {}},
                 {nullptr, {}, "q"}}},
        CapCase{"acsAcrossSgr0",
                {{"smacs", {}}, {nullptr, {}, "lqk"}, {"sgr0", {}}, {nullptr, {}, "lqk"}}}),
    [](const testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// Where this terminal departs from libvterm on purpose, with the cursor columns of each (0-based
// from the prelude's column 19). Programs do not depend on either: ncurses and vim insert and
// delete lines from column 1, and tab only to stops they know (every 8 up to column 73).
TEST(CapabilityByDesign, CursorColumnAfter) {
    ASSERT_TRUE(term_test::LoadTerminfo(MIVO_TERMINFO_DIR, "mivo"));
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int ours, theirs;
    } cases[] = {
        {"LinesLeaveTheCursorInColumnOne", {{"il1", {}}}, 0, 19},
        {"DeleteLinesToo", {{"dl", {2}}}, 0, 19},
        {"TabWithoutAStopStays", {{"tbc", {}}, {"ht", {}}}, 19, kCols - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps = Prelude();
        for (const Step& step : c.steps) steps.push_back(step);
        const std::string bytes = Render(steps);
        term_test::StartTerminal(kRows + 1, kCols);
        host_test::VtermScreen vt(kRows, kCols, true);
        term_test::Feed(bytes);
        vt.Feed(bytes);
        EXPECT_EQ(pc::screen.cursorCol, c.ours);
        EXPECT_EQ(vt.Cursor().col, c.theirs);
        EXPECT_EQ(pc::screen.cursorRow, vt.Cursor().row);
    }
}

TEST(CapabilityByDesign, EntryShape) {
    ASSERT_TRUE(term_test::LoadTerminfo(MIVO_TERMINFO_DIR, "mivo"));
    EXPECT_EQ(term_test::TerminfoNumber("lines"), 24);
    EXPECT_EQ(term_test::TerminfoNumber("cols"), 80);
    EXPECT_TRUE(term_test::TerminfoFlag("am"));
    EXPECT_TRUE(term_test::TerminfoFlag("xenl"));
    // What this terminal cannot show is absent, so programs fall back to what it can.
    for (const char* missing : {"smul", "dim", "rep", "flash", "bce", "enacs"}) {
        EXPECT_EQ(TerminfoString(missing), "") << missing;
    }
    EXPECT_FALSE(term_test::TerminfoFlag("bce"));
    // Line drawing is the DEC special graphics set on G0, all of it, which the interpreter
    // shows; sgr switches it with the ninth parameter.
    EXPECT_EQ(TerminfoString("acsc"), "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~");
    EXPECT_EQ(TerminfoString("smacs"), "\x1b(0");
    EXPECT_EQ(TerminfoString("rmacs"), "\x1b(B");
    EXPECT_EQ(TerminfoString("sgr", {0, 0, 0, 0, 0, 0, 0, 0, 1}), "\x1b[0m\x1b(0");
}

}  // namespace
