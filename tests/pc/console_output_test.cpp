// Byte strings written through DOS console output, and the screen the ANSI driver leaves.
#include <algorithm>
#include <string>
#include <string_view>

#include "pc/ansi_driver.h"
#include "pc/keyboard.h"
#include "term/console.h"
#include "tests/pc/pc_fixture.h"

namespace {

// Sends each byte through ConPutChar on its own, so the driver has to keep its state between calls
// to recognise a sequence. The loop variable is unsigned char so that bytes from 0x80 up, such as
// 0xFF, stay positive when passed on.
void Write(const std::string& bytes) {
    for (unsigned char b : bytes) ConPutChar(b);
}

bool IsParameterByte(char b) {
    return (b >= '0' && b <= '9') || b == ';';
}

// Hands a whole ESC [ numbers final to the typed call that carries it out; false for a
// sequence with no typed call.
bool WriteTyped(const std::string& params, char final, std::string_view text) {
    // As the driver counts: past the sixteenth number the digits go on into it.
    int numbers[16];
    int count = 0;
    for (const char c : params) {
        if (count == 0) numbers[count++] = 0;
        if (c != ';') {
            numbers[count - 1] = std::min(numbers[count - 1] * 10 + (c - '0'), 9999);
        } else if (count < 16) {
            numbers[count++] = 0;
        }
    }
    const int first = count ? numbers[0] : 0;
    switch (final) {
        case 'm':
            pc::ansi::SelectRendition(numbers, count, text);
            return true;
        case 'J':
            pc::ansi::EraseInDisplay(first, text);
            return true;
        case 'K':
            pc::ansi::EraseInLine(first, text);
            return true;
        case 'H':
        case 'f':
            pc::ansi::MoveCursor(first, count > 1 ? numbers[1] : 0, text);
            return true;
        default:
            return false;
    }
}

// Writes the bytes as the terminal does: each whole ESC [ numbers final that has a typed call
// through it, everything else byte by byte.
void WriteParsed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        if (bytes.compare(i, 2, "\x1b[") == 0) {
            size_t final = i + 2;
            while (final < bytes.size() && IsParameterByte(bytes[final])) ++final;
            if (final < bytes.size() &&
                WriteTyped(bytes.substr(i + 2, final - i - 2), bytes[final],
                           std::string_view(bytes).substr(i + 1, final - i))) {
                i = final + 1;
                continue;
            }
        }
        ConPutChar(static_cast<uint8_t>(bytes[i++]));
    }
}

// The length of the text decides how many cells are compared: "bbbb    " at column 1 checks
// columns 1 to 8, so trailing blanks prove an erase. The text must fit in its row, as the check
// does not go on to the next one.
struct Expect {
    int row;  // 1-based
    int col;
    std::string text;  // characters from (row, col) on
    // The marker lies outside the byte range because 0x00 is an attribute that a case really
    // expects.
    int attr = -1;     // attribute of the first of them, -1: not checked
};

// One case is run by both tests of ConsoleOutputTest. The name becomes part of the test's name, so
// it must be unique and hold just letters, digits and underscores.
struct OutputCase {
    const char* name;
    // Goes through the same writer as the bytes, so in the parsed run its sequences are parsed
    // too. Nothing is checked between the two.
    std::string setup;  // written first
    std::string bytes;
    std::vector<Expect> cells;
    int cursorRow;  // 1-based, after the bytes
    int cursorCol;
};

// Holds the check that both tests share; they differ in the writer they pass in.
class ConsoleOutputTest : public PcTest, public ::testing::WithParamInterface<OutputCase> {
  protected:
    static void ExpectScreen(const OutputCase& c, void (*write)(const std::string&)) {
        write(c.setup);
        write(c.bytes);
        for (const Expect& e : c.cells) {
            // Row takes an inclusive last column, hence the - 1: "xz" at column 79 reads columns
            // 79 to 80.
            EXPECT_EQ(Row(e.row, e.col, e.col + static_cast<int>(e.text.size()) - 1), e.text)
                << "row " << e.row << " col " << e.col;
            if (e.attr >= 0) {
                EXPECT_EQ(Attr(e.row, e.col), e.attr) << "row " << e.row;
            }
        }
        // The screen model counts rows and columns from 0, the cases from 1.
        EXPECT_EQ(pc::screen.cursorRow + 1, c.cursorRow);
        EXPECT_EQ(pc::screen.cursorCol + 1, c.cursorCol);
    }
};

TEST_P(ConsoleOutputTest, Screen) {
    ExpectScreen(GetParam(), Write);
}

// The same screens when the sequences come parsed, and the same bytes where console output
// is copied.
TEST_P(ConsoleOutputTest, ScreenFromParsedSequences) {
    // The tap is set before the setup is written, so the copy must equal setup and bytes together.
    std::string copied;
    pc::TapConsoleOutput(&copied);
    ExpectScreen(GetParam(), WriteParsed);
    // Ends the copying before the string it points to goes out of scope.
    pc::TapConsoleOutput(nullptr);
    EXPECT_EQ(copied, GetParam().setup + GetParam().bytes);
}

// A std::string rather than a literal, so that + joins it to the literals that follow.
const std::string kEsc = "\x1b";

// Fills rows 1-3 with letters so erases show.
const std::string kThreeRows = std::string(80, 'a') + std::string(80, 'b') + std::string(80, 'c');

// Every entry of the 256-colour table is a foreground or a background alone: never blink, and
// the other half of the attribute untouched.
TEST_F(PcTest, Sgr256ColoursNeverBlink) {
    for (int n = 0; n < 256; ++n) {
        SCOPED_TRACE(n);
        // Both sequences start with 0, a reset, so no colour carries over from the 'f' to the 'b'
        // or from one n to the next. The carriage return makes each round overwrite the same two
        // cells.
        Write(kEsc + "[0;38;5;" + std::to_string(n) + "mf" + kEsc + "[0;48;5;" + std::to_string(n) +
              "mb\r");
        // The foreground is the low four bits. The mask keeps the background and the blink bit,
        // which must both be 0 after the reset.
        EXPECT_EQ(Attr(1, 1) & 0xF0, 0x00);
        // The background is bits 4 to 6. The mask leaves them out and keeps blink and foreground,
        // which must still be the default 0x07.
        EXPECT_EQ(Attr(1, 2) & 0x8F, 0x07);
    }
}

// Expected attributes are in PC order, not ANSI order: 1;5;31;42 gives blink 0x80, green
// background 0x20, intensity 0x08 and red 0x04, together 0xAC. With 33;44 the attribute is 0x16,
// and reverse swaps the halves to 0x61. In the last case the parameters 3 and 1 run together into
// 31, which is red, 0x04.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ConsoleOutputTest,
    ::testing::Values(
        OutputCase{"TextInTheDefaultAttribute", "", "hi", {{1, 1, "hi", 0x07}}, 1, 3},
        OutputCase{
            "CupClampsAtTheEdges", kEsc + "[=7l", kEsc + "[99;200HX", {{25, 80, "X"}}, 25, 80},
        OutputCase{"HvpAndCupDefaultsHome", kEsc + "[5;5H", kEsc + "[fY", {{1, 1, "Y"}}, 1, 2},
        OutputCase{
            "CuuCufClampAtTopRight", kEsc + "[2;70H", kEsc + "[9A" + kEsc + "[30C", {}, 1, 80},
        OutputCase{
            "CudCubClampAtBottomLeft", kEsc + "[20;5H", kEsc + "[9B" + kEsc + "[9D", {}, 25, 1},
        OutputCase{"CountZeroMovesOne", kEsc + "[5;5H", kEsc + "[0A" + kEsc + "[C", {}, 4, 6},
        OutputCase{"EraseLineToEnd",
                   kThreeRows,
                   kEsc + "[2;5H" + kEsc + "[K",
                   {{2, 1, "bbbb    "}, {2, 80, " "}, {1, 80, "a"}},
                   2,
                   5},
        OutputCase{"EraseLineToCursor",
                   kThreeRows,
                   kEsc + "[2;5H" + kEsc + "[1K",
                   {{2, 1, "     b"}},
                   2,
                   5},
        OutputCase{"EraseWholeLine",
                   kThreeRows,
                   kEsc + "[2;5H" + kEsc + "[2K",
                   {{2, 1, std::string(80, ' ')}, {3, 1, "c"}},
                   2,
                   5},
        OutputCase{"EraseDisplayToEnd",
                   kThreeRows,
                   kEsc + "[2;5H" + kEsc + "[J",
                   {{1, 80, "a"}, {2, 1, "bbbb "}, {3, 1, std::string(80, ' ')}},
                   2,
                   5},
        OutputCase{"EraseDisplayToCursor",
                   kThreeRows,
                   kEsc + "[2;5H" + kEsc + "[1J",
                   {{1, 1, std::string(80, ' ')}, {2, 1, "     b"}, {3, 1, "c"}},
                   2,
                   5},
        OutputCase{"EraseDisplayHomes",
                   kThreeRows,
                   kEsc + "[2;5H" + kEsc + "[2J",
                   {{1, 1, std::string(80, ' ')}, {3, 1, std::string(80, ' ')}},
                   1,
                   1},
        OutputCase{"EraseUsesTheCurrentAttribute",
                   kThreeRows,
                   kEsc + "[44m" + kEsc + "[1;1H" + kEsc + "[K",
                   {{1, 1, " ", 0x17}},
                   1,
                   1},
        OutputCase{"SgrColoursBoldBlink",
                   "",
                   kEsc + "[1;5;31;42mA" + kEsc + "[22;25mB",
                   {{1, 1, "A", 0xAC}, {1, 2, "B", 0x24}},
                   1,
                   3},
        // Conceal stays until a reset: 28 is not in the driver's list.
        OutputCase{"SgrReverseConcealAndDefaults",
                   "",
                   kEsc + "[33;44;7mR" + kEsc + "[27;8mC" + kEsc + "[39;49mD" + kEsc + "[mE",
                   {{1, 1, "R", 0x61}, {1, 2, "C", 0x11}, {1, 3, "D", 0x00}, {1, 4, "E", 0x07}},
                   1,
                   5},
        // 256 colours and direct colour: the nearest PC colour, bright foregrounds with the
        // intensity bit; no parameter of a group is a rendition of its own.
        OutputCase{"Sgr256ColoursTakeTheNearestPcColour",
                   "",
                   kEsc + "[38;5;1mA" + kEsc + "[38;5;9mB" + kEsc + "[38;5;208mC" + kEsc +
                       "[38;5;244mD" + kEsc + "[38;5;255mE" + kEsc + "[0;48;5;12mF",
                   {{1, 1, "A", 0x04},
                    {1, 2, "B", 0x0C},
                    {1, 3, "C", 0x06},
                    {1, 4, "D", 0x07},
                    {1, 5, "E", 0x0F},
                    {1, 6, "F", 0x17}},
                   1,
                   7},
        OutputCase{"SgrDirectColourAndMixedGroups",
                   "",
                   kEsc + "[38;2;0;0;255mA" + kEsc + "[0;48;2;255;255;0mB" + kEsc +
                       "[0;1;4;38;5;208;48;2;0;0;170mC",
                   {{1, 1, "A", 0x01}, {1, 2, "B", 0x67}, {1, 3, "C", 0x1E}},
                   1,
                   4},
        OutputCase{"SgrCutColourGroupChangesNothing",
                   "",
                   kEsc + "[31;38;5mA" + kEsc + "[0;48;2;1;2mB" + kEsc + "[0;38mC",
                   {{1, 1, "A", 0x04}, {1, 2, "B", 0x07}, {1, 3, "C", 0x07}},
                   1,
                   4},
        OutputCase{"SgrDefaultForegroundDropsTheBrightColour",
                   "",
                   kEsc + "[38;5;9m" + kEsc + "[39mA" + kEsc + "[1;38;5;9m" + kEsc + "[39mB",
                   {{1, 1, "A", 0x07}, {1, 2, "B", 0x0F}},
                   1,
                   3},
        OutputCase{
            "WrapOnAtTheLastColumn", kEsc + "[1;79H", "xyz", {{1, 79, "xy"}, {2, 1, "z"}}, 2, 2},
        OutputCase{"WrapOffStaysInTheLastColumn",
                   kEsc + "[=7l" + kEsc + "[1;79H",
                   "xyz",
                   {{1, 79, "xz"}, {2, 1, " "}},
                   1,
                   80},
        OutputCase{"WrapBackOn",
                   kEsc + "[=7l" + kEsc + "[=7h" + kEsc + "[1;80H",
                   "xy",
                   {{1, 80, "x"}, {2, 1, "y"}},
                   2,
                   2},
        OutputCase{
            "ScrollAtTheBottomInTheCurrentAttribute",
            "top" + kEsc + "[25;1H",
            kEsc + "[41mlast\r\nnew",
            {{24, 1, "last", 0x47}, {25, 1, "new ", 0x47}, {25, 5, " ", 0x47}, {1, 1, "   "}},
            25,
            4},
        OutputCase{"SaveAndRestore",
                   kEsc + "[3;7H",
                   kEsc + "[s" + kEsc + "[20;20H" + kEsc + "[u",
                   {},
                   3,
                   7},
        OutputCase{"BackspaceStopsAtColumnOne", "ab", "\b\b\bX", {{1, 1, "Xb"}}, 1, 2},
        OutputCase{"OtherControlsAreGlyphs",
                   "",
                   std::string("\x01\x09\x0c\x1a", 4),
                   {{1, 1, std::string("\x01\x09\x0c\x1a", 4)}},
                   1,
                   5},
        OutputCase{"PrivateSgrIsDropped", "", kEsc + "[>4;2mX", {{1, 1, "X ", 0x07}}, 1, 2},
        OutputCase{"FfIsShown", "", "\xff", {{1, 1, "\xff"}}, 1, 2},
        OutputCase{"BrokenSequenceShowsItsByte", "", kEsc + "[1\x01Z", {{1, 1, "\x01Z"}}, 1, 3},
        OutputCase{"EscWithoutBracketIsShown", "", kEsc + "xA", {{1, 1, "\x1bxA"}}, 1, 4},
        // The byte that breaks a sequence is taken as text: it can start the next sequence or
        // act as a control.
        OutputCase{"EscAfterEscStartsASequence", "", kEsc + kEsc + "[2C", {{1, 1, "\x1b "}}, 1, 4},
        OutputCase{"EscBreaksASequence", "", kEsc + "[5" + kEsc + "[2CX", {{1, 1, "  X"}}, 1, 4},
        OutputCase{"ControlBreaksASequence", "ab", kEsc + "[5\rX", {{1, 1, "Xb"}}, 1, 2},
        OutputCase{"ParametersPastTheLastRunIntoIt",
                   "",
                   kEsc + "[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;3;1mR",
                   {{1, 1, "R", 0x04}},
                   1,
                   2}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// In DOS direct console I/O the value 0xFF asks for input instead of writing a character. A key is
// queued first, so output that took this path would remove it; the key must still be there and
// unchanged.
TEST_F(PcTest, FfOutputConsumesNoKeystroke) {
    pc::PushKey(0x1E61);
    ConPutChar(0xFF);
    EXPECT_EQ(pc::KeysWaiting(), 1);
    EXPECT_EQ(KeyRead(), 0x1E61);
}

// The BIOS may leave the cursor past the screen's edges; a glyph then lands on the nearest
// cell and the cursor comes back onto the screen.
TEST_F(PcTest, GlyphAtAnOffScreenCursorLandsOnTheEdge) {
    // With wrap off the cursor stays in column 80 after the glyph, so its position can be checked
    // at the edge.
    Write(kEsc + "[=7l");
    // Past both edges of the 25 by 80 screen, so row and column are both pulled in, to 25 and 80.
    VideoSetCursor(CursorPos{30, 100});
    ConPutChar('X');
    EXPECT_EQ(Row(25, 80, 80), "X");
    // Counted from 0: row 25, column 80.
    EXPECT_EQ(pc::screen.cursorRow, 24);
    EXPECT_EQ(pc::screen.cursorCol, 79);
    // Here just the column is off the screen; the row must stay 3.
    VideoSetCursor(CursorPos{3, 200});
    ConPutChar('Y');
    EXPECT_EQ(Row(3, 80, 80), "Y");
}

TEST_F(PcTest, BellRingsWithoutMovingTheCursor) {
    // The model keeps a running count of bells, so the test compares with the value before the
    // write.
    const uint64_t bells = pc::screen.bells;
    ConPutChar('\a');
    EXPECT_EQ(pc::screen.bells, bells + 1);
    EXPECT_EQ(pc::screen.cursorCol, 0);
    // No glyph may be drawn for the bell, unlike the control bytes in OtherControlsAreGlyphs.
    EXPECT_EQ(Row(1, 1, 1), " ");
}

}  // namespace
