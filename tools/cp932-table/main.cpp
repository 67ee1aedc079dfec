// Writes the code page 932 tables of the Kanji module (kanji/cp932_table.h) as C++ source:
// Unicode to code page 932 and back from the C library's iconv CP932, and the columns of
// every character from its wcwidth under C.UTF-8 (wide and full-width characters two
// columns, East Asian Ambiguous ones one). Run once at build time, so that the Kanji module
// itself needs nothing beyond the standard library.
#include <iconv.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

constexpr uint32_t kLastScalar = 0x10FFFF;
constexpr uint32_t kBmpEnd = 0x10000;

bool IsSjisLead(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

size_t EncodeUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// One whole input through iconv; the output length, 0 when iconv refuses it.
size_t Convert(iconv_t cd, const char* in, size_t length, unsigned char* out, size_t size) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = reinterpret_cast<char*>(out);
    size_t outLeft = size;
    if (iconv(cd, &ip, &length, &op, &outLeft) == static_cast<size_t>(-1) || length != 0) return 0;
    return size - outLeft;
}

// The code page 932 code of each BMP scalar (one byte below 100h, lead byte high), 0 for none.
std::vector<uint16_t> UnicodeToCp932(iconv_t cd) {
    std::vector<uint16_t> table(kBmpEnd, 0);
    for (uint32_t c = 0x80; c < kBmpEnd; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        char utf8[4];
        unsigned char sjis[4];
        const size_t n = Convert(cd, utf8, EncodeUtf8(c, utf8), sjis, sizeof sjis);
        if (n == 1) table[c] = sjis[0];
        if (n == 2) table[c] = static_cast<uint16_t>(sjis[0] << 8 | sjis[1]);
    }
    return table;
}

// The scalar of a UTF-8 character of at most three bytes (code page 932 has nothing beyond).
uint16_t DecodeBmp(const unsigned char* u, size_t n) {
    if (n == 2) return static_cast<uint16_t>((u[0] & 0x1F) << 6 | (u[1] & 0x3F));
    if (n == 3)
        return static_cast<uint16_t>((u[0] & 0x0F) << 12 | (u[1] & 0x3F) << 6 | (u[2] & 0x3F));
    return 0;
}

void WriteRow(FILE* out, const uint16_t* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        std::fprintf(out, "%s0x%04X,", i % 12 == 0 ? "\n    " : " ", values[i]);
    }
}

void WriteUnicodeToCp932(FILE* out, const std::vector<uint16_t>& table) {
    std::vector<int> pageOf(256, 0);
    int pages = 0;
    for (unsigned high = 0; high < 256; ++high) {
        for (unsigned low = 0; low < 256; ++low) {
            if (table[high << 8 | low]) {
                pageOf[high] = ++pages;
                break;
            }
        }
    }
    std::fprintf(out, "const uint8_t kCp932PageOf[256] = {");
    for (unsigned high = 0; high < 256; ++high)
        std::fprintf(out, "%s%d,", high % 16 == 0 ? "\n    " : " ", pageOf[high]);
    std::fprintf(out, "\n};\n\nconst uint16_t kCp932Pages[%d][256] = {\n", pages);
    for (unsigned high = 0; high < 256; ++high) {
        if (!pageOf[high]) continue;
        std::fprintf(out, "  {");
        WriteRow(out, &table[high << 8], 256);
        std::fprintf(out, "\n  },\n");
    }
    std::fprintf(out, "};\n\n");
}

void WriteCp932ToUnicode(FILE* out, iconv_t cd) {
    std::fprintf(out, "const uint16_t kCp932ToUnicode[kCp932LeadCount][256] = {\n");
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsSjisLead(lead)) continue;
        uint16_t row[256] = {};
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            unsigned char utf8[8];
            row[trail] = DecodeBmp(utf8, Convert(cd, pair, 2, utf8, sizeof utf8));
        }
        std::fprintf(out, "  {");
        WriteRow(out, row, 256);
        std::fprintf(out, "\n  },\n");
    }
    std::fprintf(out, "};\n\n");
}

// Columns of a scalar on a terminal: 0 (combining and format characters), 1 or 2.
int Columns(uint32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) return 1;
    const int width = wcwidth(static_cast<wchar_t>(c));
    return width == 0 || width == 2 ? width : 1;
}

// The runs of scalars from U+00A0 whose columns are not 1.
void WriteWidths(FILE* out) {
    std::fprintf(out, "const WidthRange kWidthRanges[] = {");
    size_t count = 0;
    uint32_t c = 0xA0;
    while (c <= kLastScalar) {
        const int width = Columns(c);
        uint32_t last = c;
        while (last < kLastScalar && Columns(last + 1) == width) ++last;
        if (width != 1) {
            std::fprintf(out, "%s{0x%05X, 0x%05X, %d},", count % 3 == 0 ? "\n    " : " ", c, last,
                         width);
            ++count;
        }
        c = last + 1;
    }
    std::fprintf(out, "\n};\nconst size_t kWidthRangeCount = %zu;\n\n", count);
}

// The columns of every BMP scalar, two bits each, four to a byte from the low bits up (below
// U+00A0 one each, as the ranges leave them).
void WriteBmpColumns(FILE* out) {
    std::fprintf(out, "const uint8_t kBmpColumns[kBmpEnd / 4] = {");
    for (uint32_t c = 0; c < kBmpEnd; c += 4) {
        unsigned packed = 0;
        for (uint32_t k = 0; k < 4; ++k) packed |= (c + k < 0xA0 ? 1u : Columns(c + k)) << 2 * k;
        std::fprintf(out, "%s%u,", c % 64 == 0 ? "\n    " : " ", packed);
    }
    std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 1;
    }
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
        std::fprintf(stderr, "no C.UTF-8 locale\n");
        return 1;
    }
    iconv_t toSjis = iconv_open("CP932", "UTF-8");
    iconv_t toUtf8 = iconv_open("UTF-8", "CP932");
    if (toSjis == reinterpret_cast<iconv_t>(-1) || toUtf8 == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "iconv has no CP932\n");
        return 1;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Generated by tools/cp932-table from iconv CP932 and wcwidth; do not edit.\n"
                 "#include \"kanji/cp932_table.h\"\n\nnamespace kanji {\n\n");
    WriteUnicodeToCp932(out, UnicodeToCp932(toSjis));
    WriteCp932ToUnicode(out, toUtf8);
    WriteWidths(out);
    WriteBmpColumns(out);
    std::fprintf(out, "}  // namespace kanji\n");
    iconv_close(toSjis);
    iconv_close(toUtf8);
    return std::fclose(out) == 0 ? 0 : 1;
}
