// The bytes and numbers of ZMODEM, as the protocol's description names them.
#pragma once

#include <cstdint>

namespace zmodem {

constexpr uint8_t kZpad = '*';   // begins every header
constexpr uint8_t kZdle = 0x18;  // the escape byte (also CAN)
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

// What follows ZPAD ZDLE: the header's form.
constexpr uint8_t kBin16 = 'A';
constexpr uint8_t kHex = 'B';
constexpr uint8_t kBin32 = 'C';

// After ZDLE inside a data subpacket: how the subpacket ends.
constexpr uint8_t kCrcEnd = 'h';   // ZCRCE: end of frame, a header follows
constexpr uint8_t kCrcGo = 'i';    // ZCRCG: more subpackets follow, no answer
constexpr uint8_t kCrcQ = 'j';     // ZCRCQ: more follow, answer ZACK
constexpr uint8_t kCrcWait = 'k';  // ZCRCW: answer ZACK, a header follows

// The byte after a ZDLE that ends a subpacket (its CRC follows).
constexpr bool IsFrameEnd(uint8_t c) {
    return c >= kCrcEnd && c <= kCrcWait;
}
constexpr uint8_t kRub0 = 'l';  // an escaped 7Fh
constexpr uint8_t kRub1 = 'm';  // an escaped FFh

enum FrameType : uint8_t {
    kZrqinit = 0,
    kZrinit = 1,
    kZsinit = 2,
    kZack = 3,
    kZfile = 4,
    kZskip = 5,
    kZnak = 6,
    kZabort = 7,
    kZfin = 8,
    kZrpos = 9,
    kZdata = 10,
    kZeof = 11,
    kZferr = 12,
    kZcrc = 13,
    kZchallenge = 14,
    kZcompl = 15,
    kZcan = 16,
    kZfreecnt = 17,
    kZcommand = 18,
    kZstderr = 19,
};

// ZRINIT's flags (ZF0): what the receiver can do and wants.
constexpr uint8_t kCanFullDuplex = 0x01;
constexpr uint8_t kCanOverlapIo = 0x02;
constexpr uint8_t kCanCrc32 = 0x20;
constexpr uint8_t kEscapeControls = 0x40;
// ZFILE's conversion option (ZF0): go on with the receiver's part of the file.
constexpr uint8_t kConvResume = 3;
// ZSINIT's flag (ZF0): the sender wants every control character escaped.
constexpr uint8_t kSenderEscapesControls = 0x40;

// The longest subpacket taken; a longer one is an error.
constexpr int kSubpacketMax = 8192;
// The subpacket length this side sends.
constexpr int kSubpacketSend = 1024;
// Consecutive CAN bytes that abort a session.
constexpr int kAbortCans = 5;

}  // namespace zmodem
