// Telnet option negotiation: ECHO, SUPPRESS-GO-AHEAD, TERMINAL-TYPE and, with WindowSize, NAWS.
#pragma once

#include <cstdint>

// IAC command option in one write. Nonzero while the connection is still usable.
int TelnetSendCommand(uint8_t command, uint8_t option);
// The opening exchange of a port-23 session. 0 after a failed send (message printed).
int TelnetOpenNegotiation();
// Called with pos on the byte after an IAC (not IAC itself) and remaining counting the bytes
// from pos to the end of the block. Leaves pos on the last byte taken (remaining still counts
// it). Nonzero: the command is complete. 0: the block ended inside it, or a reply failed.
int TelnetHandleCommand(const uint8_t*& pos, int& remaining);
int TelnetSendTerminalType();
// IAC SB NAWS with Columns and LastRow (the terminal area), IAC SE, in one write; a byte 255
// of the sizes goes as IAC IAC. Nonzero while the connection is still usable.
int TelnetSendWindowSize();
