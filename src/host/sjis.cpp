// The iconv descriptors are opened once and kept for the life of the program; each
// conversion is one iconv() call on caller-provided buffers. The single bytes are plain
// arithmetic and never need iconv.
#include "host/sjis.h"

#include <iconv.h>

namespace host {
namespace {

constexpr char kCp932[] = "CP932";

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() { Close(); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    void Reopen(const char* to, const char* from) {
        Close();
        cd_ = iconv_open(to, from);
    }
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts exactly one whole input into out; the output length, 0 on any failure
    // (no conversion, an invalid or incomplete input, or input left over).
    size_t Convert(const char* in, size_t inLength, char* out, size_t outSize) {
        if (!Ok() || inLength == 0) return 0;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        char* inPtr = const_cast<char*>(in);
        size_t inLeft = inLength;
        char* outPtr = out;
        size_t outLeft = outSize;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
            inLeft != 0) {
            return 0;
        }
        return outSize - outLeft;
    }

  private:
    void Close() {
        if (Ok()) iconv_close(cd_);
        cd_ = reinterpret_cast<iconv_t>(-1);
    }
    iconv_t cd_;
};

Converter& ToUtf8() {
    static Converter converter("UTF-8", kCp932);
    return converter;
}

Converter& ToSjis() {
    static Converter converter(kCp932, "UTF-8");
    return converter;
}

// Half-width katakana A1h-DFh are U+FF61-U+FF9F in order.
constexpr uint32_t kHalfWidthKanaBase = 0xFF61;

// UTF-8 of a character from U+0800 to U+FFFF.
size_t EncodeUtf8ThreeBytes(uint32_t c, char out[kUtf8Max]) {
    out[0] = static_cast<char>(0xE0 | c >> 12);
    out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

}  // namespace

size_t SjisPairToUtf8(uint8_t lead, uint8_t trail, char out[kUtf8Max]) {
    if (!IsSjisLead(lead) || !IsSjisTrail(trail)) return 0;
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    return ToUtf8().Convert(in, 2, out, kUtf8Max);
}

size_t SjisByteToUtf8(uint8_t byte, char out[kUtf8Max]) {
    if (byte < 0x80) {
        out[0] = static_cast<char>(byte);
        return 1;
    }
    if (IsHalfWidthKana(byte))
        return EncodeUtf8ThreeBytes(kHalfWidthKanaBase + (byte - 0xA1u), out);
    return 0;
}

int Utf8ToSjis(const char* utf8, size_t length, uint8_t out[2]) {
    char buffer[2];
    const size_t n = ToSjis().Convert(utf8, length, buffer, sizeof buffer);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(buffer[i]);
    return static_cast<int>(n);
}

bool Cp932Available() {
    return ToUtf8().Ok() && ToSjis().Ok();
}

void ReopenCp932ForTesting(const char* codeset) {
    ToUtf8().Reopen("UTF-8", codeset);
    ToSjis().Reopen(codeset, "UTF-8");
}

}  // namespace host
