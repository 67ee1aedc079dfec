// The prompt line: the bottom screen row, below the terminal area, where every local command
// talks with the user, and the two mode menus.
#pragma once

#include <cstdint>

// What ReadLine gives for a cancelled input: more than any accepted length.
constexpr int kInputCancelled = 282;

// Blanks the prompt line (attribute 07h).
void ClearPromptLine();
// The text from column 1 of the prompt line in attribute F0h, then " > " by teletype; the
// cursor is left after them. Does not clear the row first.
void ShowPrompt(const char* text);

// The frame around every prompt: Begin remembers the cursor and its shape, switches the shift
// status line off, clears the prompt line, sets the cursor shape (hidden for a menu, the
// start-up shape for text input) and shows the title; End clears the prompt line, switches
// the shift status line on and puts the cursor and its shape back.
struct PromptFrame {
    enum class Input { kMenu, kText };
    PromptFrame(const char* title, Input input);
    ~PromptFrame();
    PromptFrame(const PromptFrame&) = delete;
    PromptFrame& operator=(const PromptFrame&) = delete;

  private:
    uint8_t row_;
    uint8_t column_;
    uint16_t shape_;
};

// Shows choices[current] after the mark; Space steps through the choices (0 after last),
// Enter gives the one shown, Esc or a leave (LeaveRequested) gives current.
int ChooseOption(const char* const* choices, int last, int current);
// Reads a line of printable ASCII into buffer (limit + 1 bytes), at most limit characters;
// with showInitial the buffer's text is proposed and edited from its end. The length, or
// kInputCancelled for Esc, a leave or an empty line.
int ReadLine(char* buffer, int limit, bool showInitial);
// A line on the prompt line while the terminal area goes on (a transfer's progress): the text
// in the prompt attribute, cut at the row's end, with the cursor left where it was. An empty
// text clears the row and switches the shift status line on again.
void ShowStatus(const char* text);
// The message-and-wait form: ShowPrompt with the message and " [ Hit any key ] ", then one
// key, which is consumed and not sent (none while leaving). The caller clears the line before
// and after.
void ShowMessageAndWait(const char* message);

// The " Kanji mode " and " Line delimiter " menus: the choice is stored in the running
// settings at once.
void ChooseKanjiCode();
void ChooseLineDelimiter();
