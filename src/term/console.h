// Screen and keyboard primitives: the video BIOS, the keyboard BIOS and DOS console output with
// its ANSI driver. Positions are 1-based here; only the BIOS calls count from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/ansi_driver.h"
#include "pc/screen.h"
#include "tty/keys.h"

// A screen position, row then column, both from 1. As one 16-bit value the row is the low byte.
struct CursorPos {
    uint8_t row;
    uint8_t column;
};

// A rectangle of the screen, 1-based and inclusive, stored in this order.
struct ScreenWindow {
    uint8_t top;
    uint8_t left;
    uint8_t right;
    uint8_t bottom;
};

constexpr uint16_t kCursorShown = 0x0007;
constexpr uint16_t kCursorHidden = 0x2000;
constexpr uint16_t kCursorUnderline = pc::kBiosDefaultCursorShape;  // scan lines 6 and 7
constexpr uint16_t kCursorRestoreDefault = 0x0D0E;
constexpr uint8_t kBlankAttribute = 0x07;
// What the prompt line's texts are shown in: black on white.
constexpr uint8_t kPromptAttribute = 0xF0;

// Video BIOS, on the display page shown.
void VideoTeletype(uint8_t ch);
void VideoWriteCell(uint8_t ch, uint8_t attribute);
uint16_t VideoReadCell();  // attribute high, character low
// The whole cell under the cursor, a character held in it included: what moving or saving
// cells copies.
tty::Cell VideoReadWholeCell();
void VideoWriteWholeCell(tty::Cell cell);
// After cells of a row were moved whole: a half of a wide character whose other half did not
// come along becomes a blank.
void VideoMendRow(uint8_t row);
uint8_t VideoReadAttr();
// Writes length characters cell by cell from `at` on, never past lastColumn, without
// teletype output (which would scroll at the bottom row's end); the cursor is left after them.
void VideoWriteText(CursorPos at, const char* text, size_t length, uint8_t attribute,
                    uint8_t lastColumn);
void VideoScrollUp(ScreenWindow window, int lines);
void VideoScrollDown(ScreenWindow window, int lines);
void VideoClearWindow(ScreenWindow window);
// Read at every byte the interpreter writes: inline.
inline CursorPos VideoGetCursor() {
    uint8_t row = 0;
    uint8_t col = 0;
    pc::BiosGetCursor(row, col);
    return CursorPos{static_cast<uint8_t>(row + 1), static_cast<uint8_t>(col + 1)};
}
void VideoSetCursor(CursorPos pos);
// Display page 0 is the screen the session starts on, page 1 the host's alternate screen.
// Each page keeps its cells and its cursor.
void VideoSelectPage(uint8_t page);
inline uint8_t VideoActivePage() {
    return pc::BiosActivePage();
}
uint16_t VideoGetCursorShape();
void VideoSetCursorShape(uint16_t shape);
inline uint16_t ShiftStatusGet() {
    return pc::BiosShiftStatusGet();
}
void ShiftStatusSet(uint16_t setting);
ScreenWindow ScreenWindowFull();
// The whole screen, whether or not the shift status line holds its bottom row.
ScreenWindow ScreenWindowWhole();
int InWindow(ScreenWindow window, CursorPos pos);

// Keyboard BIOS.
int KeyAvailable();
// Waits for a key; 0 at once while a leave is requested.
uint16_t KeyRead();
int CtrlHeld();   // 4 while a Ctrl key is held, else 0
int ShiftHeld();  // nonzero while a Shift key is held, else 0
// The Esc key as the keyboard BIOS gives it.
constexpr uint16_t kEscKey = 0x011B;
// Removes the first waiting keystroke equal to key, leaving the others; 1 when there was one.
int KeyTake(uint16_t key);
// The user's way out, which no host can hold: once KeyRead has read a leave key
// (termLink.isLeaveKey) or LeaveKeyTake has taken one, a leave is requested for the rest of
// the session. KeyRead then gives 0 at once, every wait and prompt ends as cancelled, and the
// keyboard translation ends the session.
bool LeaveRequested();
// For a loop that polls for keys instead of reading them, as KeyTake does for Esc: removes the
// first waiting leave key, leaving the others. True while a leave is requested, by this key or
// an earlier one.
bool LeaveKeyTake();
// A typed character that code page 932 lacks: the key value. KeyScalar gives the Unicode
// character that went with the key KeyRead returned last: a kUnicodeKey's, or that of a
// character whose code page 932 form stands for another; else 0.
constexpr uint16_t kUnicodeKey = tty::kUnicodeKey;
uint32_t KeyScalar();
// Where a paste from the user's terminal starts and ends: keys of their own.
constexpr uint16_t kPasteStartKey = tty::kPasteStartKey;
constexpr uint16_t kPasteEndKey = tty::kPasteEndKey;
// A mouse report from the user's terminal: KeyScalar gives the event (MouseReportForHost).
constexpr uint16_t kMouseKey = tty::kMouseKey;
// The keystroke an Alt combination of a typing key gives with Alt released; 0 for none.
inline uint16_t KeyWithoutAlt(uint16_t key, bool shifted) {
    return tty::KeyWithoutAlt(key, shifted);
}
// The cursor, editing or function key KeyRead returned last, apart from the modifiers held with
// it: those its scan code stands for and the shift flags read with it. Key 0 for any other key.
tty::ModifiedKey SplitModifiedKey(uint16_t key);

// DOS console output and the ANSI driver.
void ConPutChar(uint8_t byte);
// length bytes in one call, each as ConPutChar writes it.
void ConPutText(const uint8_t* text, size_t length);
// A character the screen keeps whole (one that is no single code page 932 byte) in columns 1
// or 2, written as ConPutChar writes a glyph.
void ConPutCell(uint32_t scalar, int columns);
// A combining mark joined to the character the cell at `at` is part of; the cursor stays.
void ConJoinMark(CursorPos at, uint32_t mark);
void ConPutLine(const char* text);
// The real window's title, in UTF-8 without control characters.
void WindowTitleSet(std::string_view utf8);
// The host's sequences that the ANSI driver carries out, as the interpreter parsed them;
// text is the sequence after its ESC, for where console bytes are copied.
inline void AnsiSelectRendition(const int* params, int count, std::string_view text) {
    pc::ansi::SelectRendition(params, count, text);
}
inline void AnsiEraseInDisplay(int mode, std::string_view text) {
    pc::ansi::EraseInDisplay(mode, text);
}
inline void AnsiEraseInLine(int mode, std::string_view text) {
    pc::ansi::EraseInLine(mode, text);
}
inline void AnsiMoveCursor(int row, int column, std::string_view text) {
    pc::ansi::MoveCursor(row, column, text);
}
// A sequence the driver is handed and does nothing with (a form it does not know).
inline void AnsiIgnore(std::string_view text) {
    pc::ansi::Ignore(text);
}
// The console's own settings of the driver.
void AnsiClearScreen();
void AnsiResetAttributes();
void AnsiWrapOn();
void AnsiWrapOff();
void AnsiSetAttribute(uint8_t attribute);
// The colours the driver writes and erases in now.
uint8_t AnsiAttribute();
int AnsiDriverPresent();

// What the console held at start-up, put back at exit (kept in termState).
struct ConsoleState {
    uint16_t shiftStatus;
    uint16_t cursorShape;
    uint8_t attribute;
};

// Records consoleState (shift status, cursor shape, clear screen, attribute of the cleared
// screen), as start-up does before it registers ConsoleRestore.
void ConsoleRecord();
void ConsoleRestore();

// Copies src into dst (max + 1 bytes): leading blanks dropped, inner tabs made spaces, CR, LF
// and Ctrl-Z dropped; at most max bytes and a terminating zero. Returns the bytes stored.
uint16_t CopyTrimmed(char* dst, const char* src, uint16_t max);
