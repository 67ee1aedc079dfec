#include "term/console.h"

#include "pc/ansi_driver.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "term/actions.h"
#include "term/term_link.h"
#include "term/terminal_state.h"

namespace {

// A count of 0 blanks the whole window in the fixed attribute; otherwise the new rows take the
// colours at the cursor.
uint8_t FillAttribute(int lines) {
    return lines == 0 ? kBlankAttribute : VideoReadAttr();
}

}  // namespace

void VideoTeletype(uint8_t ch) {
    pc::BiosTeletype(ch);
}

void VideoWriteCell(uint8_t ch, uint8_t attribute) {
    pc::BiosWriteCell(ch, attribute);
}

uint16_t VideoReadCell() {
    return pc::BiosReadCell();
}

tty::Cell VideoReadWholeCell() {
    return pc::BiosReadWholeCell();
}

void VideoWriteWholeCell(tty::Cell cell) {
    pc::BiosWriteWholeCell(cell);
}

void VideoMendRow(uint8_t row) {
    pc::MendWideRow(row - 1);
}

uint8_t VideoReadAttr() {
    // The attribute is the high byte: a cell of 0741h gives 07h.
    return static_cast<uint8_t>(pc::BiosReadCell() >> 8);
}

void VideoWriteText(CursorPos at, const char* text, size_t length, uint8_t attribute,
                    uint8_t lastColumn) {
    // The sum is a size_t, so it cannot wrap at 255. From column 78 with lastColumn 80, a text of
    // 5 stops after 3 characters.
    for (size_t i = 0; i < length && at.column + i <= lastColumn; ++i) {
        VideoSetCursor({at.row, static_cast<uint8_t>(at.column + i)});
        VideoWriteCell(static_cast<uint8_t>(text[i]), attribute);
    }
}

// The count is cut to 8 bits, so 256 would arrive as 0 and blank the window; callers with larger
// counts must limit them first.
void VideoScrollUp(ScreenWindow w, int lines) {
    const uint8_t attr = FillAttribute(lines);
    pc::BiosScrollUp(static_cast<uint8_t>(lines), attr, w.top - 1, w.left - 1, w.bottom - 1,
                     w.right - 1);
}

void VideoScrollDown(ScreenWindow w, int lines) {
    const uint8_t attr = FillAttribute(lines);
    pc::BiosScrollDown(static_cast<uint8_t>(lines), attr, w.top - 1, w.left - 1, w.bottom - 1,
                       w.right - 1);
}

void VideoClearWindow(ScreenWindow window) {
    VideoScrollUp(window, 0);
}

// Row and column must be at least 1, since a 0 would wrap to 255.
void VideoSetCursor(CursorPos pos) {
    pc::BiosSetCursor(static_cast<uint8_t>(pos.row - 1), static_cast<uint8_t>(pos.column - 1));
}

void VideoSelectPage(uint8_t page) {
    pc::BiosSelectPage(page);
}

uint16_t VideoGetCursorShape() {
    return pc::BiosGetCursorShape();
}

void VideoSetCursorShape(uint16_t shape) {
    pc::BiosSetCursorShape(shape);
}

void ShiftStatusSet(uint16_t setting) {
    pc::BiosShiftStatusSet(setting);
}

ScreenWindow ScreenWindowFull() {
    // The BIOS data holds the rows less one: 24 there gives a bottom of 25.
    return ScreenWindow{1, 1, pc::BiosDataColumns(),
                        static_cast<uint8_t>(pc::BiosDataRowsMinusOne() + 1)};
}

ScreenWindow ScreenWindowWhole() {
    return ScreenWindow{1, 1, pc::BiosDataColumns(), pc::ScreenRowsWhole()};
}

int InWindow(ScreenWindow w, CursorPos pos) {
    return w.left <= pos.column && pos.column <= w.right && w.top <= pos.row && pos.row <= w.bottom
               ? 1
               : 0;
}

int KeyAvailable() {
    return pc::BiosKeyAvailable() ? 1 : 0;
}

int KeyTake(uint16_t key) {
    return pc::TakeKey(key) ? 1 : 0;
}

bool LeaveRequested() {
    return termState.LeaveRequested != 0;
}

bool LeaveKeyTake() {
    if (!LeaveRequested() && pc::TakeKey(termLink.isLeaveKey)) termState.LeaveRequested = 1;
    return LeaveRequested();
}

uint16_t KeyRead() {
    if (LeaveRequested()) return 0;
    const uint16_t key = pc::BiosKeyRead();
    if (termLink.isLeaveKey(key)) termState.LeaveRequested = 1;
    return key;
}

int CtrlHeld() {
    return pc::BiosShiftFlags() & 0x04;
}

int ShiftHeld() {
    return pc::BiosShiftFlags() & 0x03;
}

tty::ModifiedKey SplitModifiedKey(uint16_t key) {
    return tty::SplitModifiers(key, pc::BiosShiftFlags());
}

uint32_t KeyScalar() {
    return pc::BiosKeyScalar();
}

void ConPutChar(uint8_t byte) {
    pc::DosConsoleOutput(byte);
}

void ConPutText(const uint8_t* text, size_t length) {
    pc::DosConsoleOutputText(text, length);
}

void ConPutCell(uint32_t scalar, int columns) {
    pc::DosConsoleOutputCell(scalar, columns);
}

void ConJoinMark(CursorPos at, uint32_t mark) {
    pc::DosConsoleJoinMark(at.row - 1, at.column - 1, mark);
}

void ConPutLine(const char* text) {
    pc::DosPrintLine(text);
}

void WindowTitleSet(std::string_view utf8) {
    pc::DosSetWindowTitle(utf8);
}

void AnsiClearScreen() {
    pc::ansi::Clear();
}

void AnsiResetAttributes() {
    pc::ansi::ResetAttributes();
}

void AnsiWrapOn() {
    pc::ansi::SetWrap(true);
}

void AnsiWrapOff() {
    pc::ansi::SetWrap(false);
}

uint8_t AnsiAttribute() {
    return pc::AnsiDriverSnapshot().attribute;
}

void AnsiSetAttribute(uint8_t attribute) {
    pc::ansi::SetAttribute(attribute);
}

int AnsiDriverPresent() {
    if (pc::AnsiDriverInstalled()) return 1;
    ConPutLine(" ANSI driver is not loaded.");
    return 0;
}

void ConsoleRecord() {
    termState.consoleState.shiftStatus = ShiftStatusGet();
    const uint16_t shape = VideoGetCursorShape();
    // A shape read as 0 is replaced by the default, so the restore never sets 0.
    termState.consoleState.cursorShape = shape == 0 ? kCursorRestoreDefault : shape;
    AnsiClearScreen();
    // Read after the clear, so it is the cleared screen's colour and not that of leftover text.
    termState.consoleState.attribute = VideoReadAttr();
}

void ConsoleRestore() {
    termLink.closeLog();
    LeaveAlternateScreen();  // the window keeps the normal screen after the program
    ShiftStatusSet(termState.consoleState.shiftStatus);
    VideoSetCursorShape(termState.consoleState.cursorShape);
    AnsiSetAttribute(termState.consoleState.attribute);
    AnsiWrapOn();
}

uint16_t CopyTrimmed(char* dst, const char* src, uint16_t max) {
    uint16_t stored = 0;
    for (; *src && stored < max; ++src) {
        const char c = *src;
        if (c == '\r' || c == '\n' || c == 0x1A) continue;
        const bool blank = c == ' ' || c == '\t';
        // Leading is judged by what was stored, so blanks behind a dropped CR or LF still count as
        // leading. Trailing blanks stay: "\t a\tb \r\n" becomes "a b " and returns 4.
        if (blank && stored == 0) continue;
        dst[stored++] = blank ? ' ' : c;
    }
    dst[stored] = 0;
    return stored;
}
