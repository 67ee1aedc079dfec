#include "tests/term/term_fixture.h"

#include <cstring>
#include <vector>

#include "app/session_config.h"
#include "local/session_log.h"
#include "pc/ansi_driver.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/interpreter.h"
#include "term/terminal_state.h"

namespace term_test {

namespace {

std::vector<uint8_t> tabStops;

void ResetInterpreter() {
    EscPending = 0;
    SeqActive = 0;
    std::memset(SeqBuffer, 0, sizeof SeqBuffer);
    SeqIndex = 0;
    KanjiReceive = kanji::ReceiveState{};
    WrapPending = 0;
    WritePosition = kanji::SjisPosition{};
    AutoWrap = 1;
    OriginMode = 0;
    AppCursorKeys = 0;
    SavedCursor = SavedCursorRecord{};
}

}  // namespace

void StartTerminal(int rows, int cols, uint16_t kanjiCode) {
    pc::BootHeadless(rows, cols);
    sessionConfig = SessionConfig{};
    sessionConfig.LastRow = pc::BiosDataRowsMinusOne();
    sessionConfig.Columns = pc::BiosDataColumns();
    sessionConfig.KanjiCode = kanjiCode;
    ShiftStatusSet(1);
    AnsiResetAttributes();
    AnsiClearScreen();
    AnsiWrapOff();
    ScrollRegion = ScreenWindowFull();
    tabStops.assign(sessionConfig.Columns, 0);
    for (int i = 8; i < sessionConfig.Columns; i += 8) tabStops[i] = 1;
    TabStops = tabStops.data();
    VideoSetCursorShape(kCursorShown);
    sessionLog.recording = 0;
    sessionLog.stream = nullptr;
    ResetInterpreter();
}

void Feed(std::string_view bytes) {
    for (char b : bytes) TermPutByte(static_cast<uint8_t>(b));
}

std::string Csi(std::string_view text) {
    std::string seq = "\x1b[";
    seq += text;
    return seq;
}

std::string RowText(int row) {
    std::string text;
    for (int c = 0; c < pc::screen.cols; ++c)
        text += static_cast<char>(pc::screen.At(row - 1, c).ch);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

uint8_t CellChar(int row, int column) {
    return pc::screen.At(row - 1, column - 1).ch;
}
uint8_t CellAttr(int row, int column) {
    return pc::screen.At(row - 1, column - 1).attr;
}

CursorPos Cursor() {
    return VideoGetCursor();
}

void PutCursor(int row, int column) {
    VideoSetCursor(CursorPos{static_cast<uint8_t>(row), static_cast<uint8_t>(column)});
}

ConsoleTap::ConsoleTap() {
    pc::TapConsoleOutput(&bytes_);
}
ConsoleTap::~ConsoleTap() {
    pc::TapConsoleOutput(nullptr);
}

}  // namespace term_test
