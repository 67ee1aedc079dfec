// A fuzz input read from the front: the harness takes the choices it needs (a Kanji code, a
// size, the length of the next piece) and the bytes after them; past the end every byte is 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_support {

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    size_t Left() const { return Empty() ? 0 : size_ - pos_; }
    uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    // The next at most `most` bytes (fewer at the end); their count in *length.
    const uint8_t* Piece(size_t most, size_t* length) {
        const uint8_t* piece = data_ + pos_;
        *length = most < Left() ? most : Left();
        pos_ += *length;
        return piece;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace fuzz_support
