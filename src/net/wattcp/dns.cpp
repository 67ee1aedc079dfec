#include "net/wattcp/dns.h"

#include <cstring>

#include "net/wattcp/wire.h"

namespace wattcp {

namespace {

constexpr int kHeaderSize = 12;
constexpr int kMaxLabel = 63;
constexpr size_t kMaxNameText = 253;  // a name as text, without a closing dot
constexpr size_t kMaxNameWire = 255;  // a name as labels
constexpr int kMaxPointers = 127;     // more jumps than a name has labels: a loop
constexpr uint16_t kFlagResponse = 0x8000;
constexpr uint16_t kFlagRecursionDesired = 0x0100;
constexpr uint16_t kTypeA = 1, kClassIn = 1;

// Writes the name as labels; the count of bytes, 0 when a label is empty or longer than 63,
// the name is longer than 253 characters, or out has no room.
int EncodeName(const char* name, uint8_t* out, int size) {
    size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '.') --length;  // an absolute name
    if (length == 0 || length > kMaxNameText || static_cast<int>(length) + 2 > size) return 0;
    int pos = 0;
    size_t start = 0;
    while (start <= length) {
        const char* dot = static_cast<const char*>(std::memchr(name + start, '.', length - start));
        const size_t end = dot ? static_cast<size_t>(dot - name) : length;
        const size_t label = end - start;
        if (label == 0 || label > kMaxLabel) return 0;
        out[pos++] = static_cast<uint8_t>(label);
        std::memcpy(out + pos, name + start, label);
        pos += static_cast<int>(label);
        start = end + 1;
    }
    out[pos++] = 0;
    return pos;
}

// Where the name at pos ends in the message (after its last label or its first pointer); 0
// when it is malformed: it runs past the end, uses a reserved label type, grows longer than 255
// bytes or its pointers loop.
size_t SkipName(const uint8_t* message, size_t length, size_t pos) {
    size_t end = 0;  // set at the first pointer
    size_t nameLength = 1;
    int jumps = 0;
    while (pos < length) {
        const uint8_t label = message[pos];
        if ((label & 0xC0) == 0xC0) {
            if (pos + 1 >= length || ++jumps > kMaxPointers) return 0;
            if (end == 0) end = pos + 2;
            pos = static_cast<size_t>(label & 0x3F) << 8 | message[pos + 1];
            continue;
        }
        if (label & 0xC0) return 0;
        if (label == 0) return end ? end : pos + 1;
        nameLength += label + 1u;
        if (nameLength > kMaxNameWire) return 0;
        pos += label + 1u;
    }
    return 0;
}

}  // namespace

int BuildDnsQuery(const char* name, uint16_t id, uint8_t* out, int size) {
    if (size < kHeaderSize + 4) return 0;
    const int nameBytes = EncodeName(name, out + kHeaderSize, size - kHeaderSize - 4);
    if (nameBytes == 0) return 0;
    std::memset(out, 0, kHeaderSize);
    WriteBe16(out, id);
    WriteBe16(out + 2, kFlagRecursionDesired);
    WriteBe16(out + 4, 1);  // one question
    uint8_t* question = out + kHeaderSize + nameBytes;
    WriteBe16(question, kTypeA);
    WriteBe16(question + 2, kClassIn);
    return kHeaderSize + nameBytes + 4;
}

bool ParseDnsReply(const uint8_t* message, size_t length, uint16_t id, uint32_t* address,
                   bool* failed) {
    *failed = false;
    if (length < kHeaderSize || ReadBe16(message) != id) return false;
    const uint16_t flags = ReadBe16(message + 2);
    if (!(flags & kFlagResponse)) return false;
    if ((flags & 0x000F) != 0) {
        *failed = true;
        return false;
    }
    size_t pos = kHeaderSize;
    for (int question = ReadBe16(message + 4); question > 0; --question) {
        pos = SkipName(message, length, pos);
        if (pos == 0 || length - pos < 4) return false;
        pos += 4;
    }
    for (int answer = ReadBe16(message + 6); answer > 0; --answer) {
        pos = SkipName(message, length, pos);
        if (pos == 0 || length - pos < 10) return false;
        const uint16_t type = ReadBe16(message + pos);
        const uint16_t rrClass = ReadBe16(message + pos + 2);
        const uint16_t dataLength = ReadBe16(message + pos + 8);
        pos += 10;
        if (dataLength > length - pos) return false;
        if (type == kTypeA && rrClass == kClassIn && dataLength == 4) {
            *address = ReadBe32(message + pos);
            return true;
        }
        pos += dataLength;
    }
    *failed = true;
    return false;
}

}  // namespace wattcp
