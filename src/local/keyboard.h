// Keyboard translation: waiting keystrokes to the bytes the host receives.
#pragma once

#include <cstdint>

#include "tunables.h"

constexpr int kKeyLimit = tunables::kKeyLimit;
// A key is started only while the count is below the limit, and one key stores at most 80
// bytes (a macro text; a modified key's sequence with a Kanji-out stores 10), so a
// buffer given with a limit must hold limit + 80 bytes: kKeyBufferSize for kKeyLimit.
constexpr int kKeyBufferSize = kKeyLimit + tunables::kKeyStoreMax;

// Drains the keyboard buffer into buffer, which must hold limit + 80 bytes. Keys left waiting
// once limit bytes are stored stay for the next call, and so do those after a key that starts
// a file send, until the send has ended. The count stored, or -1 when the user
// leaves the session: a leave key read here, by a local command a key ran or by any wait before
// (LeaveRequested).
int16_t TranslateKeys(uint8_t* buffer, int limit);

// Character 00h, or E0h from a grey key; E0h with scan code 0 is a typed character.
bool IsExtendedKey(uint16_t key);

// What RunMacroKey did with a key: found no macro for it; ran its macro (or said why it could
// not); or ran $EXIT.
enum class MacroResult { kUnbound, kDone, kEndSession };

// An extended key outside the key table: the Alt+letter macros. Stores what the key's macro
// sends (at most 80 bytes) at pos, advancing pos and count.
MacroResult RunMacroKey(uint8_t scanCode, uint8_t*& pos, int& count);

// The escape key's command line on the prompt line, until one key: a letter runs its macro as
// its Alt+letter key does (a letter without one says so until a key is pressed), q leaves, the
// escape key again is sent (at most 4 bytes stored), Esc and Enter go back to the session. False
// when the session is to end; a leave key read there (LeaveRequested) gives true.
bool RunEscapeCommand(uint8_t*& pos, int& count);
