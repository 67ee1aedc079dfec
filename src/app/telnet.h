// Telnet option negotiation: ECHO, SUPPRESS-GO-AHEAD, TERMINAL-TYPE and, with WindowSize, NAWS.
#pragma once

#include <cstdint>

// The command bytes of Telnet (RFC 854) that the client reads or sends.
namespace telnet {
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

// A sub-negotiation holds at most this many bytes as received, from the byte after its option
// up to and including the closing IAC SE; a longer one is dropped whole.
constexpr int kSubnegMax = 41;
}  // namespace telnet

// IAC command option in one write. Nonzero while the connection is still usable.
int TelnetSendCommand(uint8_t command, uint8_t option);
// The opening exchange of a port-23 session. 0 after a failed send (message printed).
int TelnetOpenNegotiation();
// Answers the host's IAC command option, command being WILL, WONT, DO or DONT. 0 when a reply
// failed to go out.
int TelnetHandleCommand(uint8_t command, uint8_t option);
// Answers the host's whole IAC SB option ... IAC SE, given its bytes between the option and
// IAC SE (IAC IAC as one 255). Only a TERMINAL-TYPE SEND is answered; every other one is taken
// and left. 0 when a reply failed to go out.
int TelnetHandleSubnegotiation(uint8_t option, const uint8_t* bytes, int length);
// IAC SB TERMINAL-TYPE, then IS, the next of the TermType names in capitals, IAC SE, in two
// writes; a byte 255 of the name goes as IAC IAC. Nonzero while the connection is still usable.
int TelnetSendTerminalType();
// IAC SB NAWS with Columns and LastRow (the terminal area), IAC SE, in one write; a byte 255
// of the sizes goes as IAC IAC. Nonzero while the connection is still usable.
int TelnetSendWindowSize();
