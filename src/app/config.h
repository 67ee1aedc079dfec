// mivo.cfg: the settings load and the *Hosts alias lookup.
#pragma once

// Host text: 61 characters and the terminating zero.
constexpr int kHostTextSize = 62;

// Fills sessionConfig from the settings part of the file, measures the screen into LastRow and
// Columns and switches the shift status line on. 0 when the file cannot be opened (message
// printed; sessionConfig untouched).
int LoadSettings();

// Replaces hostText (kHostTextSize bytes) by the address of the first *Hosts entry whose name
// equals it, when that address begins with a digit. 1 when it replaced the text.
int LookupHostAlias(char* hostText);
