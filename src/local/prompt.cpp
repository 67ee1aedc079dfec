/*
 * Draws prompts, menus, text input and progress on the row just below the terminal area, reading
 * keys straight from the keyboard while it waits. A prompt runs inside a frame object: its
 * constructor saves the cursor and shows the title, the input loop then echoes after the mark, and
 * its destructor restores the screen. The mode menus write their result through the pointers in
 * localLink, which also gives the row and width at each call.
 */
#include "local/prompt.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "local/local_link.h"
#include "term/console.h"
#include "term/terminal_state.h"

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kSpace = 0x20;

constexpr const char* kKanjiChoices[] = {"SJIS", "JIS", "EUC", "UTF-8"};
constexpr const char* kDelimiterChoices[] = {"CRLF", "CR", "LF"};

// Computed at each use from the linked setting: a last row of 24 puts the prompt on row 25.
uint8_t PromptRow() {
    return static_cast<uint8_t>(*localLink.lastRow + 1);
}

void Teletype(const char* text) {
    for (const char* p = text; *p; ++p) VideoTeletype(static_cast<uint8_t>(*p));
}

// Backspace, blank, backspace for each of count characters.
void EraseBack(size_t count) {
    for (size_t i = 0; i < count; ++i) Teletype("\b \b");
}

// Drops the scan code, so an extended key arrives as 00h or E0h, which no caller takes as
// printable or as a control key.
uint8_t ReadCharacter() {
    return static_cast<uint8_t>(KeyRead() & 0xFF);
}

bool IsPrintable(uint8_t c) {
    return c >= 0x20 && c <= 0x7E;
}

template <size_t N>
constexpr int LastIndex(const char* const (&)[N]) {
    return static_cast<int>(N) - 1;
}

// The frame lives until the choice has been made, so its destructor clears the line on Enter and
// Esc alike.
int Choose(const char* title, const char* const* choices, int last, int current) {
    PromptFrame frame(title, PromptFrame::Input::kMenu);
    return ChooseOption(choices, last, current);
}

}  // namespace

void ClearPromptLine() {
    const uint8_t row = PromptRow();
    VideoClearWindow({row, 1, static_cast<uint8_t>(*localLink.columns), row});
}

void ShowPrompt(const char* text) {
    const uint8_t row = PromptRow();
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; ++i) {
        VideoSetCursor({row, static_cast<uint8_t>(i + 1)});
        VideoWriteCell(static_cast<uint8_t>(text[i]), kPromptAttribute);
    }
    // The cursor is placed explicitly before the teletype output: the 12 characters of " Kanji
    // mode " fill columns 1 to 12, the mark starts at 13 and input at 16.
    VideoSetCursor({row, static_cast<uint8_t>(length + 1)});
    Teletype(" > ");
}

// The cursor and shape must be read before anything is drawn, since showing the title moves the
// cursor.
PromptFrame::PromptFrame(const char* title, Input input) {
    const CursorPos pos = VideoGetCursor();
    row_ = pos.row;
    column_ = pos.column;
    shape_ = VideoGetCursorShape();
    ShiftStatusSet(0);
    ClearPromptLine();
    VideoSetCursorShape(input == Input::kMenu ? kCursorHidden : termState.consoleState.cursorShape);
    ShowPrompt(title);
}

PromptFrame::~PromptFrame() {
    ClearPromptLine();
    ShiftStatusSet(1);
    VideoSetCursor({row_, column_});
    VideoSetCursorShape(shape_);
}

// current must lie in 0 to last, as it indexes choices at once. Esc returns it however far Space
// has stepped, so a caller can store the result unconditionally.
int ChooseOption(const char* const* choices, int last, int current) {
    int choice = current;
    for (;;) {
        Teletype(choices[choice]);
        uint8_t c;
        do {
            c = ReadCharacter();
        } while (c != kSpace && c != kEnter && c != kEsc);
        if (c == kEnter) return choice;
        if (c == kEsc) return current;
        EraseBack(std::strlen(choices[choice]));
        // With last = 3, choice 3 wraps to 0.
        choice = choice == last ? 0 : choice + 1;
    }
}

int ReadLine(char* buffer, int limit, bool showInitial) {
    int length = 0;
    if (showInitial) {
        // The scan stops at limit, so the terminator written next lands at buffer[limit] at the
        // furthest, inside the limit + 1 bytes.
        length = static_cast<int>(strnlen(buffer, static_cast<size_t>(limit)));
        buffer[length] = '\0';
        Teletype(buffer);
    }
    for (;;) {
        const uint8_t c = ReadCharacter();
        // Once the line is full, a printable key matches none of the branches and is dropped
        // without an echo.
        if (IsPrintable(c) && length < limit) {
            VideoTeletype(c);
            buffer[length++] = static_cast<char>(c);
            continue;
        }
        if (c == kEsc) {
            buffer[0] = '\0';
            return kInputCancelled;
        }
        if (c == kEnter) {
            buffer[length] = '\0';
            // An empty line counts as cancelled, so a caller never gets a length of 0.
            return length > 0 ? length : kInputCancelled;
        }
        if (c == kBackspace && length > 0) {
            EraseBack(1);
            buffer[--length] = '\0';
        }
        // A key that was not taken may be the lead byte of a double-byte character: the key
        // behind it goes too, so the character is dropped whole.
        if (KeyAvailable()) KeyRead();
    }
}

void ShowStatus(const char* text) {
    const CursorPos pos = VideoGetCursor();
    ClearPromptLine();
    if (*text == '\0') {
        ShiftStatusSet(1);
        return;
    }
    ShiftStatusSet(0);
    const uint8_t row = PromptRow();
    // At 80 columns a text of 100 characters shows its first 80.
    const size_t length = std::min<size_t>(std::strlen(text), *localLink.columns);
    for (size_t i = 0; i < length; ++i) {
        VideoSetCursor({row, static_cast<uint8_t>(i + 1)});
        VideoWriteCell(static_cast<uint8_t>(text[i]), kPromptAttribute);
    }
    VideoSetCursor(pos);
}

void ShowMessageAndWait(const char* message) {
    ShowPrompt((std::string(message) + " [ Hit any key ] ").c_str());
    KeyRead();
}

void ChooseKanjiCode() {
    *localLink.kanjiCode = static_cast<uint16_t>(
        Choose(" Kanji mode ", kKanjiChoices, LastIndex(kKanjiChoices), *localLink.kanjiCode));
}

void ChooseLineDelimiter() {
    *localLink.lineDelimiter = static_cast<uint16_t>(
        Choose(" Line delimiter ", kDelimiterChoices, 2, *localLink.lineDelimiter));
}
