#include "zmodem/crc.h"

#include <array>

namespace zmodem {
namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        // For i = 1, seven shifts take 0x0100 to 0x8000 and the eighth gives 0x11021; the cast
        // below keeps 0x1021.
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

// Slice-by-8: table[k][b] is the CRC of byte b followed by k zero bytes, so that eight bytes
// are folded in with eight independent look-ups.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeCrc32Tables() {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        tables[0][i] = crc;
    }
    for (int k = 1; k < 8; ++k) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr auto kCrc16Table = MakeCrc16Table();
constexpr auto kCrc32 = MakeCrc32Tables();

}  // namespace

uint16_t Crc16Update(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xFF]);
}

uint16_t Crc16Update(uint16_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) crc = Crc16Update(crc, data[i]);
    return crc;
}

uint16_t Crc16(const uint8_t* data, size_t length) {
    return Crc16Update(0, data, length);
}

uint32_t Crc32Update(uint32_t crc, uint8_t byte) {
    return (crc >> 8) ^ kCrc32[0][(crc ^ byte) & 0xFF];
}

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint32_t low = crc ^ (data[i] | data[i + 1] << 8 | data[i + 2] << 16 |
                                    static_cast<uint32_t>(data[i + 3]) << 24);
        crc = kCrc32[7][low & 0xFF] ^ kCrc32[6][(low >> 8) & 0xFF] ^ kCrc32[5][(low >> 16) & 0xFF] ^
              kCrc32[4][low >> 24] ^ kCrc32[3][data[i + 4]] ^ kCrc32[2][data[i + 5]] ^
              kCrc32[1][data[i + 6]] ^ kCrc32[0][data[i + 7]];
    }
    for (; i < length; ++i) crc = Crc32Update(crc, data[i]);
    return crc;
}

uint32_t Crc32(const uint8_t* data, size_t length) {
    return ~Crc32Update(0xFFFFFFFFu, data, length);
}

}  // namespace zmodem
