// Terminal input of any shape, fed in pieces the input chooses: the decoder never reads or
// writes out of bounds and never keeps more than its pending bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tty/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tty::KeyDecoder decoder;
    std::vector<tty::Keystroke> keys;
    size_t pos = 0;
    while (pos < size) {
        // The first byte of each piece gives its length, so splits land anywhere.
        const size_t piece = data[pos] % 17;
        ++pos;
        const size_t length = piece < size - pos ? piece : size - pos;
        decoder.Feed(data + pos, length, keys);
        pos += length;
        if (piece == 0) decoder.Flush(keys);
    }
    decoder.Flush(keys);
    if (decoder.Pending()) std::abort();
    return 0;
}
