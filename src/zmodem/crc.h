// The two checks of ZMODEM: CRC-16 (polynomial 1021h, start 0, as XMODEM's) over headers and
// subpackets, and CRC-32 (the IEEE 802.3 polynomial, reflected, start and final inversion).
// The span forms give what the byte forms give byte by byte, faster (CRC-32 eight bytes a step).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zmodem {

uint16_t Crc16Update(uint16_t crc, uint8_t byte);
uint16_t Crc16Update(uint16_t crc, const uint8_t* data, size_t length);
uint16_t Crc16(const uint8_t* data, size_t length);

// The running value starts at FFFFFFFFh; the check sent is its inversion.
uint32_t Crc32Update(uint32_t crc, uint8_t byte);
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length);
uint32_t Crc32(const uint8_t* data, size_t length);

}  // namespace zmodem
