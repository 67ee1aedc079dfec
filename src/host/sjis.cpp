// The iconv descriptors are opened once and kept for the life of the program; each
// conversion is one iconv() call on caller-provided buffers.
#include "host/sjis.h"

#include <iconv.h>

namespace host {
namespace {

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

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
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

Converter& ToUtf8() {
    static Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& ToSjis() {
    static Converter converter("CP932", "UTF-8");
    return converter;
}

}  // namespace

size_t SjisPairToUtf8(uint8_t lead, uint8_t trail, char out[kUtf8Max]) {
    if (!IsSjisLead(lead) || !IsSjisTrail(trail)) return 0;
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    return ToUtf8().Convert(in, 2, out, kUtf8Max);
}

size_t SjisByteToUtf8(uint8_t byte, char out[kUtf8Max]) {
    if (IsSjisLead(byte)) return 0;
    const char in = static_cast<char>(byte);
    return ToUtf8().Convert(&in, 1, out, kUtf8Max);
}

std::string SjisPairToUtf8(uint8_t lead, uint8_t trail) {
    char out[kUtf8Max];
    return std::string(out, SjisPairToUtf8(lead, trail, out));
}

std::string SjisByteToUtf8(uint8_t byte) {
    char out[kUtf8Max];
    return std::string(out, SjisByteToUtf8(byte, out));
}

int Utf8ToSjis(const char* utf8, size_t length, uint8_t out[2]) {
    char buffer[2];
    const size_t n = ToSjis().Convert(utf8, length, buffer, sizeof buffer);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(buffer[i]);
    return static_cast<int>(n);
}

}  // namespace host
