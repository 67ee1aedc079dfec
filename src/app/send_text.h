#pragma once

// Writes a zero-terminated status report to the host in one write. 1 when the transport took
// it, 0 when the write failed, the text was empty or the report was dropped because the host
// has not read what went before.
int SendText(const char* text);
