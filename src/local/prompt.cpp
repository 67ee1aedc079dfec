#include "local/prompt.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kanji/sjis.h"
#include "local/keyboard.h"
#include "local/local_link.h"
#include "term/console.h"
#include "term/terminal_state.h"

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kSpace = 0x20;
constexpr char kMark[] = " > ";
constexpr size_t kMarkLength = sizeof kMark - 1;

constexpr const char* kKanjiChoices[] = {"SJIS", "JIS", "EUC", "UTF-8"};
constexpr const char* kDelimiterChoices[] = {"CRLF", "CR", "LF"};

// Computed at each use from the linked setting: a last row of 24 puts the prompt on row 25.
uint8_t PromptRow() {
    return static_cast<uint8_t>(*localLink.lastRow + 1);
}

uint8_t Columns() {
    return static_cast<uint8_t>(*localLink.columns);
}

// Nothing on the prompt line goes through teletype output: a character in the last column of
// the bottom row would scroll the whole screen. Every text is written cell by cell instead,
// clipped at the row's end.
void WriteClipped(size_t column, const char* text, size_t length, uint8_t attribute) {
    if (column > Columns()) return;
    VideoWriteText({PromptRow(), static_cast<uint8_t>(column)}, text, length, attribute, Columns());
}

// The field after the prompt's mark runs from column start to the row's end. It shows
// text[offset...] and blanks after it, and leaves the cursor after the text, on the row.
void ShowField(uint8_t start, const char* text, size_t length, size_t offset) {
    const size_t width = Columns() - start + 1u;
    std::string cells(text + offset, length - offset);
    cells.resize(width, ' ');
    WriteClipped(start, cells.data(), width, kBlankAttribute);
    const size_t cursor = std::min(length - offset, width - 1);
    VideoSetCursor({PromptRow(), static_cast<uint8_t>(start + cursor)});
}

// The end of an edited text: scrolled so that the cursor after it stays in the field.
void ShowFieldEnd(uint8_t start, const char* text, size_t length) {
    const size_t width = Columns() - start + 1u;
    ShowField(start, text, length, length >= width ? length - width + 1 : 0);
}

uint8_t CursorColumn() {
    return VideoGetCursor().column;
}

bool IsPrintable(uint8_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// A lead byte typed into a line that takes only ASCII: its trail byte is the next key.
bool IsRefusedLead(uint16_t key) {
    return !IsExtendedKey(key) && kanji::IsSjisLead(static_cast<uint8_t>(key & 0xFF));
}

template <size_t N>
constexpr int LastIndex(const char* const (&)[N]) {
    return static_cast<int>(N) - 1;
}

// Space, Enter or Esc, the other keys ignored; a leave counts as Esc.
uint8_t ReadMenuKey() {
    for (;;) {
        const auto c = static_cast<uint8_t>(KeyRead() & 0xFF);
        if (LeaveRequested()) return kEsc;
        if (c == kSpace || c == kEnter || c == kEsc) return c;
    }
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
    VideoClearWindow({row, 1, Columns(), row});
}

void ShowPrompt(const char* text) {
    const size_t length = std::strlen(text);
    WriteClipped(1, text, length, kPromptAttribute);
    WriteClipped(length + 1, kMark, kMarkLength, kBlankAttribute);
    const size_t after = length + 1 + kMarkLength;
    VideoSetCursor({PromptRow(), static_cast<uint8_t>(std::min<size_t>(after, Columns()))});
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

int ChooseOption(const char* const* choices, int last, int current) {
    const uint8_t start = CursorColumn();
    int choice = current;
    for (;;) {
        ShowField(start, choices[choice], std::strlen(choices[choice]), 0);
        const uint8_t c = ReadMenuKey();
        if (c == kEnter) return choice;
        if (c == kEsc) return current;
        choice = choice == last ? 0 : choice + 1;
    }
}

int ReadLine(char* buffer, int limit, bool showInitial) {
    const uint8_t start = CursorColumn();
    size_t length = showInitial ? strnlen(buffer, static_cast<size_t>(limit)) : 0;
    buffer[length] = '\0';
    for (;;) {
        ShowFieldEnd(start, buffer, length);
        const uint16_t key = KeyRead();
        const auto c = static_cast<uint8_t>(key & 0xFF);
        if (c == kEsc || LeaveRequested()) {
            buffer[0] = '\0';
            return kInputCancelled;
        } else if (IsPrintable(c) && length < static_cast<size_t>(limit)) {
            buffer[length++] = static_cast<char>(c);
            buffer[length] = '\0';
        } else if (c == kEnter) {
            return length > 0 ? static_cast<int>(length) : kInputCancelled;
        } else if (c == kBackspace) {
            if (length > 0) buffer[--length] = '\0';
        } else if (IsRefusedLead(key) && KeyAvailable()) {
            KeyRead();  // the trail byte: the double-byte character is dropped whole
        }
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
    WriteClipped(1, text, std::strlen(text), kPromptAttribute);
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
