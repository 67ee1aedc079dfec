// The ZMODEM frames of a host that sends files without waiting for any answer, built with the
// client's own frame writer so that every CRC is right, and with FFh doubled as a Telnet
// server sends it.
#pragma once

#include <cstdint>
#include <string>

namespace hostile {

// ZRQINIT, ZFILE offering the file, ZDATA with all of it (in subpackets of sz's 1024 bytes),
// ZEOF and ZFIN, in one piece: as a file on the host holds them (ZmodemSession), and as a
// Telnet server sends them (ZmodemBlob).
std::string ZmodemSession(const std::string& name, const std::string& data);
std::string ZmodemBlob(const std::string& name, const std::string& data);

// A file that never ends: ZRQINIT, ZFILE offering `offered` bytes and ZDATA at 0, and the data
// subpacket (ZCRCG) that follows them again and again.
std::string ZmodemEndlessOpening(const std::string& name, uint32_t offered);
std::string ZmodemEndlessData();

}  // namespace hostile
