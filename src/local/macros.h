// The key macros of the letters: the *Commands section of mivo.cfg, read anew at every press,
// so that an edit takes effect at the next press. The Alt+letter keys and the escape key's
// command line reach them: RunMacroKey and RunEscapeCommand, which the keyboard translation
// calls, are declared with it in local/keyboard.h.
#pragma once

#include <cstdint>

// The longest macro text; a longer binding is cut to it without a message.
constexpr int kMacroTextMax = 80;

enum class MacroLookup { kUnbound, kFound, kRefused };

// Fills text (kMacroTextMax + 1 bytes) with the binding of the Alt+letter key of scanCode and
// gives kFound. kUnbound for a scan code without a letter (the file is not opened) and a key
// without a binding; kRefused for a file that cannot be read ("Can't open" in the terminal
// area) and a text that is not printable ASCII (a message on the prompt line until a key is
// pressed).
MacroLookup LookupMacro(uint8_t scanCode, char* text);

// Whether key is a leave key: an Alt+letter key bound to $EXIT, read from the file as a press
// reads it. Says nothing (false) when the file cannot be read; the press that follows says why.
bool IsLeaveKey(uint16_t key);
