#include "tests/term/term_fixture.h"

#include <vector>

#include "pc/ansi_driver.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/interpreter.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "tests/support/send_record.h"
#include "tty/held.h"

namespace term_test {

Settings settings;

namespace {

std::vector<uint8_t> tabStops;
testing_support::SendRecord sends;
std::string logged;

int RecordSend(const char* text) {
    sends.Add(text);
    return 1;
}

void RecordLog(const uint8_t* bytes, size_t count) {
    logged.append(reinterpret_cast<const char*>(bytes), count);
}

void LinkTerminal() {
    termLink.Reset();
    termLink.kanjiCode = &settings.KanjiCode;
    termLink.lastRow = &settings.LastRow;
    termLink.columns = &settings.Columns;
    termLink.ambiguousWide = &settings.AmbiguousWide;
    termLink.setTitle = &settings.SetTitle;
    termLink.sendText = RecordSend;
}

}  // namespace

void StartTerminal(int rows, int cols, uint16_t kanjiCode) {
    pc::BootHeadless(rows, cols);
    termState.Reset();
    LinkTerminal();
    settings.LastRow = pc::BiosDataRowsMinusOne();
    settings.Columns = pc::BiosDataColumns();
    settings.KanjiCode = kanjiCode;
    settings.AmbiguousWide = 0;
    settings.SetTitle = 0;
    ClearSent();
    logged.clear();
    ShiftStatusSet(1);
    AnsiResetAttributes();
    AnsiClearScreen();
    AnsiWrapOff();
    termState.ScrollRegion = ScreenWindowFull();
    tabStops.assign(settings.Columns, 0);
    for (int i = 8; i < settings.Columns; i += 8) tabStops[i] = 1;
    termState.TabStops = tabStops.data();
    VideoSetCursorShape(kCursorShown);
}

std::string& Sent() {
    return sends.All();
}

std::string SentWrites(const char* separator) {
    return sends.Joined(separator);
}

void ClearSent() {
    sends.Clear();
}

void CaptureLog() {
    // LinkTerminal resets termLink and does not set this hook, so a test asks for the log after
    // StartTerminal.
    termLink.writeLog = RecordLog;
}

const std::string& Logged() {
    return logged;
}

void Feed(std::string_view bytes) {
    for (char b : bytes) TermPutByte(static_cast<uint8_t>(b));
}

void FeedRuns(std::string_view bytes) {
    TermPutBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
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
    // In an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

uint32_t CellScalar(int row, int column) {
    const uint16_t held = pc::screen.At(row - 1, column - 1).held;
    return held == 0 || held == tty::kHeldRightHalf ? 0 : tty::HeldCharacterOf(held).base;
}

std::u32string CellMarks(int row, int column) {
    const uint16_t held = pc::screen.At(row - 1, column - 1).held;
    if (held == 0 || held == tty::kHeldRightHalf) return {};
    const tty::HeldCharacter character = tty::HeldCharacterOf(held);
    return std::u32string(character.marks, character.marks + character.markCount);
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
    // The tap writes through this address, so the object must stay in place until the destructor
    // takes the tap off.
    pc::TapConsoleOutput(&bytes_);
}
ConsoleTap::~ConsoleTap() {
    pc::TapConsoleOutput(nullptr);
}

}  // namespace term_test
