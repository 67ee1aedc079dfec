// glibc's iconv for the Kanji tables' tests: the reference every conversion is held against.
#pragma once

#include <iconv.h>

#include <string>

namespace kanji_testing {

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The converted bytes, or an empty text when iconv refuses the input.
    std::string Convert(const std::string& in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string input = in;
        char out[16];
        char* ip = input.data();
        size_t inLeft = input.size();
        char* op = out;
        size_t outLeft = sizeof out;
        if (iconv(cd_, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1)) return "";
        if (iconv(cd_, nullptr, nullptr, &op, &outLeft) == static_cast<size_t>(-1)) return "";
        return std::string(out, op);
    }

  private:
    iconv_t cd_;
};

}  // namespace kanji_testing
