// Characters a UTF-8 host sends that code page 932 lacks: wide ones take two cells whose
// halves stay together, combining marks join the character before them, and the session log
// gets their Shift-JIS stand-ins.
#include <gtest/gtest.h>

#include <string>

#include "kanji/unicode.h"
#include "pc/screen.h"
#include "term/term_link.h"
#include "tests/term/term_fixture.h"
#include "tty/held.h"

namespace {

using term_test::Csi;
using term_test::Cursor;

void AppendUtf8(std::string& text, uint32_t scalar) {
    uint8_t bytes[kanji::kUtf8Max];
    int count = 0;
    kanji::StoreUtf8(bytes, count, scalar);
    text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

// A row (1-based) as UTF-8, as the screen shows it, trailing blanks dropped: Shift-JIS
// characters as themselves, held ones as themselves, each followed by its marks. A half of a
// wide character without the other shows as <L!> or <R!>.
std::string Shown(int row) {
    const tty::Cell* cells = pc::screen.rowCells[row - 1];
    const int cols = pc::screen.cols;
    std::string text;
    for (int col = 0; col < cols;) {
        const tty::Cell& cell = cells[col];
        const int width = tty::CharacterCells(cells, col, cols);
        tty::HeldCharacter held;
        if (cell.held == tty::kHeldRightHalf) {
            text += "<R!>";
        } else if (cell.held != 0 && (held = tty::HeldCharacterOf(cell.held)).base != 0) {
            if (held.columns == 2 && width == 1) {
                text += "<L!>";
            } else {
                AppendUtf8(text, held.base);
            }
        } else {
            const uint16_t code =
                width == 2 ? static_cast<uint16_t>(cell.ch << 8 | cells[col + 1].ch) : cell.ch;
            AppendUtf8(text, kanji::SjisToUnicode(code));
        }
        for (int i = 0; i < held.markCount; ++i) AppendUtf8(text, held.marks[i]);
        col += width;
    }
    return text.erase(text.find_last_not_of(' ') + 1);
}

const std::string kSmile = "\xf0\x9f\x99\x82";       // U+1F642, two columns
const std::string kExtensionB = "\xf0\xa0\x80\x80";  // U+20000, two columns
const std::string kAcute = "\xcc\x81";               // U+0301, a combining mark
const std::string kVoicedMark = "\xe3\x82\x99";      // U+3099
const std::string kSelector16 = "\xef\xb8\x8f";      // U+FE0F
const std::string kBoldA = "\xf0\x9d\x90\x80";       // U+1D400, one column
const std::string kMarks5 = "\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85";

struct WideCase {
    const char* name;
    std::string input;  // from the top left corner
    std::string row1, row2;
    int cursorRow, cursorColumn;
};

const WideCase kWideCases[] = {
    {"an emoji takes two cells", "a" + kSmile + "b", "a" + kSmile + "b", "", 1, 5},
    {"CJK Extension B takes two cells", kExtensionB + "x", kExtensionB + "x", "", 1, 4},
    {"a narrow character beyond the BMP takes one", kBoldA + "x", kBoldA + "x", "", 1, 3},
    {"a mark joins the letter before it", "e" + kAcute + "x", "e" + kAcute + "x", "", 1, 3},
    {"a mark joins a character held whole", "\xc3\xa9\xcc\xa3", "\xc3\xa9\xcc\xa3", "", 1, 2},
    {"a mark joins a kanji", "\xe3\x81\x8b" + kVoicedMark + "x", "\xe3\x81\x8b" + kVoicedMark + "x",
     "", 1, 4},
    {"a mark joins an emoji", kSmile + kSelector16 + "x", kSmile + kSelector16 + "x", "", 1, 4},
    {"a cell holds four marks, the fifth is dropped", "e" + kMarks5, "e" + kMarks5.substr(0, 8), "",
     1, 2},
    // As in xterm: after the cursor moved, the cell under it takes the mark, and the cursor
    // stays; at the start of an empty line the mark shows over a blank.
    {"after a carriage return a mark joins the cell under the cursor", "ab\r" + kAcute,
     "a" + kAcute + "b", "", 1, 1},
    {"a mark at the start of an empty line shows over a blank", "\r\n" + kAcute, "", " " + kAcute,
     2, 1},
    {"a mark after a wide character at the line's end joins it",
     std::string(78, 'a') + kSmile + kAcute, std::string(78, 'a') + kSmile + kAcute, "", 1, 80},
    {"a wide character never starts in the last column", std::string(79, 'a') + kSmile,
     std::string(79, 'a'), kSmile, 2, 3},
    {"the wrap after a wide character in the last columns waits",
     std::string(78, 'a') + kSmile + "z", std::string(78, 'a') + kSmile, "z", 2, 2},
    {"without the wrap a wide character does not fit the last column",
     Csi("?7l") + std::string(79, 'a') + kSmile, std::string(79, 'a') + "?", "", 1, 80},
    // Writing over one half of a wide character blanks the other.
    {"over the right half", kSmile + kSmile + Csi("1;2H") + "x", " x" + kSmile, "", 1, 3},
    {"over the left half", kSmile + kSmile + Csi("1;3H") + "x", kSmile + "x", "", 1, 4},
    {"a narrow held character over a half", kSmile + Csi("1;2H") + "\xc3\xa9", " \xc3\xa9", "", 1,
     3},
    {"a wide character over the halves of two", kSmile + kSmile + Csi("1;2H") + kExtensionB,
     " " + kExtensionB, "", 1, 4},
    {"erasing from the right half", kSmile + "b" + Csi("1;2H") + Csi("K"), "", "", 1, 2},
    {"erasing up to the left half", "a" + kSmile + Csi("1;2H") + Csi("1K"), "", "", 1, 2},
    // Insert and delete move a wide character whole; one they part loses both halves.
    {"insert before a wide character", "a" + kSmile + "b" + Csi("1;1H") + Csi("@"),
     " a" + kSmile + "b", "", 1, 1},
    {"insert inside a wide character", "a" + kSmile + "b" + Csi("1;3H") + Csi("@"), "a   b", "", 1,
     3},
    {"delete before a wide character", "a" + kSmile + "b" + Csi("1;1H") + Csi("P"), kSmile + "b",
     "", 1, 1},
    {"delete its left half", "a" + kSmile + "b" + Csi("1;2H") + Csi("P"), "a b", "", 1, 2},
    {"insert pushes a wide character off the line's end",
     std::string(77, 'a') + kSmile + Csi("1;1H") + Csi("2@"), "  " + std::string(77, 'a'), "", 1,
     1},
};

TEST(WideCells, Table) {
    for (const WideCase& c : kWideCases) {
        for (const auto feed : term_test::kFeeds) {
            SCOPED_TRACE(testing::Message() << c.name << ", feed "
                                            << (feed == term_test::kFeeds[0] ? "bytes" : "runs"));
            term_test::StartTerminal(25, 80, kKanjiUtf8);
            feed(c.input);
            EXPECT_EQ(Shown(1), c.row1);
            EXPECT_EQ(Shown(2), c.row2);
            EXPECT_EQ(Cursor().row, c.cursorRow);
            EXPECT_EQ(Cursor().column, c.cursorColumn);
        }
    }
}

// A program reading the screen's bytes sees kHeldCharacterByte in both halves of a wide
// character and the letter under its marks; the log gets the Shift-JIS stand-ins, and no
// mark.
TEST(WideCells, BytesAndLog) {
    for (const auto feed : term_test::kFeeds) {
        term_test::StartTerminal(25, 80, kKanjiUtf8);
        term_test::CaptureLog();
        feed("a" + kSmile + "e" + kAcute + "\xe3\x81\x8b" + kVoicedMark + "\xe2\x86\x92");
        EXPECT_EQ(term_test::RowText(1), "a??e\x82\xa9?");
        EXPECT_EQ(term_test::CellScalar(1, 2), 0x1F642u);
        EXPECT_EQ(term_test::CellScalar(1, 3), 0u);  // the right half
        EXPECT_EQ(term_test::CellMarks(1, 4), U"\u0301");
        EXPECT_EQ(term_test::CellMarks(1, 5), U"\u3099");
        EXPECT_EQ(term_test::Logged(), "a?e\x82\xa9\x81\xa8");
    }
}

}  // namespace
