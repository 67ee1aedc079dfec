// The keyboard BIOS buffer (interrupt 16h): 16-bit keystrokes with the shift flags of each.
#pragma once

#include <cstdint>

namespace pc {

// Puts a keystroke at the end of the buffer; false when the buffer is full. scalar: the
// Unicode character typed that goes with the key (tty::Keystroke::scalar), else 0.
bool PushKey(uint16_t key, uint8_t shiftFlags = 0, uint32_t scalar = 0);
void ClearKeys();
int KeysWaiting();

bool BiosKeyAvailable();   // 11h: takes in what the terminal has typed, never waits
uint16_t BiosKeyRead();    // 10h: waits for a key (draws the screen and blocks on the terminal)
uint8_t BiosShiftFlags();  // 02h: the flags of the key read last
uint32_t BiosKeyScalar();  // the Unicode character that went with the key read last, else 0

// A hot key: takes in what the terminal has typed, then removes the first waiting keystroke
// equal to key (the rest keep their order), as a keyboard hook that watches for one key does.
// True when there was one.
bool TakeKey(uint16_t key);
// The same for the first waiting keystroke for which matches is true.
bool TakeKey(bool (*matches)(uint16_t key));

// DOS's break check: takes in what the terminal has typed, then true when Ctrl+C (character
// 03h) or Ctrl+Break (0000h) is among the waiting keystrokes. Leaves the buffer as it is.
bool BreakKeyWaiting();

// Without a terminal (tests) a read on an empty buffer calls this hook, which may push keys;
// if the buffer is still empty the read gives 0.
using KeyWaitHook = void (*)();
void SetKeyWaitHook(KeyWaitHook hook);

}  // namespace pc
