// A screen that follows a 24-row window: the host has all 24 rows, and the prompt line is drawn
// over the bottom one only while it is open. What the host put there, or puts there meanwhile,
// is what the window shows once it closes, cell for cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/screen_size.h"
#include "app/session_config.h"
#include "kanji/codec.h"
#include "local/prompt.h"
#include "pc/dos.h"
#include "pc/hosting.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/console.h"
#include "term/interpreter.h"
#include "term/terminal_state.h"

namespace {

constexpr uint16_t kEsc = 0x011B;
constexpr int kWindowRows = 24;

// The cells of a row of what the window shows (0-based).
std::vector<tty::Cell> WindowRow(int row) {
    std::vector<const tty::Cell*> table;
    tty::Frame frame;
    EXPECT_TRUE(pc::WindowFrame(table, frame));
    EXPECT_EQ(frame.rows, kWindowRows);
    return {frame.Row(row), frame.Row(row) + frame.cols};
}

std::string Text(const std::vector<tty::Cell>& cells) {
    std::string text;
    for (const tty::Cell& cell : cells) text += static_cast<char>(cell.ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void Receive(const std::string& bytes) {
    TermPutBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// What the window's last row showed while the menu waited for its key.
std::string rowDuringMenu;

class BottomRow : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        appState.Reset();
        termState.Reset();
        LinkLowerLayers();
        appState.sessionConfig.KanjiCode = kanji::kUtf8;
        appState.sessionConfig.WindowSize = 1;
        pc::WindowResized(kWindowRows, 80);
        pc::DosFollowWindowSize(AdoptScreenSize);
        MeasureScreen();
        ASSERT_TRUE(AllocateTabStops());
        ShiftStatusSet(1);
        termState.ScrollRegion = ScreenWindowFull();
        rowDuringMenu.clear();
    }
    void TearDown() override {
        pc::SetKeyWaitHook(nullptr);
        FreeTabStops();
    }
};

TEST_F(BottomRow, TheHostHasEveryRowOfTheWindow) {
    EXPECT_EQ(appState.sessionConfig.LastRow, kWindowRows);
    EXPECT_EQ(termState.ScrollRegion.bottom, kWindowRows);
    Receive("\x1b[99;1Hbottom");  // a cursor move past the end stops on the window's last row
    EXPECT_EQ(Text(WindowRow(kWindowRows - 1)), "bottom");
}

// A menu over the host's bottom row (colours and a character held whole in its cell): shown
// on the window's last row while open, and the host's row exactly as it was after.
TEST_F(BottomRow, AMenuCoversTheBottomRowAndGivesItBack) {
    Receive("\x1b[24;1H\x1b[1;33;44mcaf\xc3\xa9 on row 24\x1b[0m tail\x1b[5;7H");
    const std::vector<tty::Cell> before = WindowRow(kWindowRows - 1);
    ASSERT_EQ(Text(before), "caf? on row 24 tail");
    ASSERT_EQ(before[3].held, 0xE9);
    ASSERT_EQ(before[0].attr, 0x1E);

    pc::SetKeyWaitHook([] {
        rowDuringMenu = Text(WindowRow(kWindowRows - 1));
        pc::PushKey(kEsc);
    });
    ChooseLineDelimiter();
    EXPECT_EQ(rowDuringMenu, " Line delimiter  > CRLF");
    EXPECT_EQ(WindowRow(kWindowRows - 1), before);
    const CursorPos cursor = VideoGetCursor();
    EXPECT_EQ(cursor.row, 5);
    EXPECT_EQ(cursor.column, 7);
}

// A transfer's status line stays over the bottom row while the host writes there and scrolls
// the terminal area under it: none of it is lost.
TEST_F(BottomRow, HostWritesUnderAStatusLineSurvive) {
    Receive("\x1b[23;1Hrow 23\x1b[24;1Hrow 24");
    ShowStatus(" Receiving data.bin: 40% ");
    EXPECT_EQ(Text(WindowRow(kWindowRows - 1)), " Receiving data.bin: 40%");
    Receive("\x1b[24;1H\x1b[7mwritten under the status\x1b[0m");
    EXPECT_EQ(Text(WindowRow(kWindowRows - 1)), " Receiving data.bin: 40%");
    Receive("\r\nand the line after it");  // scrolls: the written row moves up into view
    EXPECT_EQ(Text(WindowRow(kWindowRows - 2)), "written under the status");
    EXPECT_EQ(Text(WindowRow(kWindowRows - 1)), " Receiving data.bin: 40%");

    ShowStatus("");
    const std::vector<tty::Cell> last = WindowRow(kWindowRows - 1);
    EXPECT_EQ(Text(last), "and the line after it");
    EXPECT_EQ(WindowRow(kWindowRows - 2)[0].attr, 0x70);
    EXPECT_EQ(Text(WindowRow(kWindowRows - 3)), "row 23");
}

}  // namespace
