#pragma once

// Writes a zero-terminated text to the host in one write. 1 when the transport took it, 0 when
// the write failed or the text was empty.
int SendText(const char* text);
