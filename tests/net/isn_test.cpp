// The initial sequence numbers: the same connection at the same clock gives the same number, the
// clock moves it by its own count, each input and the key move it to an unrelated point, and the
// numbers of many connections spread over the whole space.
#include "net/wattcp/isn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace {

using wattcp::InitialSequenceNumber;
using wattcp::IsnKey;

constexpr IsnKey kKey = {0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL};
constexpr uint32_t kLocal = 0x0A000002, kRemote = 0x0A000001;
constexpr uint16_t kLocalPort = 49152, kRemotePort = 23;

uint32_t Base(uint32_t clock) {
    return InitialSequenceNumber(kKey, kLocal, kLocalPort, kRemote, kRemotePort, clock);
}

TEST(Isn, TheClockMovesTheNumberByItsCount) {
    EXPECT_EQ(Base(1000), Base(1000));
    EXPECT_EQ(Base(1000 + 250000) - Base(1000), 250000u) << "a second later, 250000 further";
    EXPECT_EQ(Base(0xFFFFFFF0u) + 0x20u, Base(0x10u)) << "the clock wraps as the numbers do";
}

// Each input alone, one bit of it changed, moves the number by about half its bits.
TEST(Isn, EveryInputAndTheKeyMoveTheNumber) {
    struct Case {
        const char* name;
        uint32_t (*number)(int bit);
        int bits;
    };
    const Case cases[] = {
        {"local address",
         [](int b) {
             return InitialSequenceNumber(kKey, kLocal ^ 1u << b, kLocalPort, kRemote, kRemotePort,
                                          7);
         },
         32},
        {"remote address",
         [](int b) {
             return InitialSequenceNumber(kKey, kLocal, kLocalPort, kRemote ^ 1u << b, kRemotePort,
                                          7);
         },
         32},
        {"local port",
         [](int b) {
             return InitialSequenceNumber(kKey, kLocal, static_cast<uint16_t>(kLocalPort ^ 1 << b),
                                          kRemote, kRemotePort, 7);
         },
         16},
        {"remote port",
         [](int b) {
             return InitialSequenceNumber(kKey, kLocal, kLocalPort, kRemote,
                                          static_cast<uint16_t>(kRemotePort ^ 1 << b), 7);
         },
         16},
        {"key",
         [](int b) {
             const IsnKey other = {kKey[0] ^ uint64_t{1} << b, kKey[1] ^ uint64_t{1} << (63 - b)};
             return InitialSequenceNumber(other, kLocal, kLocalPort, kRemote, kRemotePort, 7);
         },
         64},
    };
    for (const Case& c : cases) {
        int changed = 0;
        for (int b = 0; b < c.bits; ++b) {
            const int flipped = std::popcount(c.number(b) ^ Base(7));
            EXPECT_GT(flipped, 0) << c.name << " bit " << b;
            changed += flipped;
        }
        const double mean = static_cast<double>(changed) / c.bits;
        EXPECT_GT(mean, 12.0) << c.name;
        EXPECT_LT(mean, 20.0) << c.name;
    }
}

// The local ports one after another, as a client's connections take them, at one clock: their
// numbers fall into each sixteenth of the space about equally, and no two are the same.
TEST(Isn, SuccessivePortsSpreadOverTheSpace) {
    constexpr int kPorts = 4096;
    std::array<int, 16> sixteenths{};
    std::array<uint32_t, kPorts> numbers{};
    for (int i = 0; i < kPorts; ++i) {
        numbers[i] = InitialSequenceNumber(kKey, kLocal, static_cast<uint16_t>(kLocalPort + i),
                                           kRemote, kRemotePort, 7);
        ++sixteenths[numbers[i] >> 28];
    }
    for (int count : sixteenths) {
        EXPECT_GT(count, kPorts / 16 / 2);
        EXPECT_LT(count, kPorts / 16 * 3 / 2);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
}

}  // namespace
