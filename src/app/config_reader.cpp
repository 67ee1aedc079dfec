#include "app/config_reader.h"

#include <string>

#include "term/console.h"

char ConfigPath[kConfigPathSize];

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

ConfigReader::~ConfigReader() {
    if (file_) std::fclose(file_);
}

bool ConfigReader::Open() {
    file_ = std::fopen(ConfigPath, "r");
    if (file_) return true;
    ConPutLine(("Can't open " + std::string(ConfigPath)).c_str());
    return false;
}

// Reads like a DOS text-mode read: a CR LF pair counts as one line end, so a file written on
// DOS splits into the same pieces there and here.
bool ConfigReader::ReadPiece() {
    int stored = 0;
    while (stored < kConfigPieceLength) {
        int c = std::getc(file_);
        if (c == EOF) break;
        if (c == '\r') {
            const int next = std::getc(file_);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, file_);
            }
        }
        line_[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line_[stored] = '\0';
    return stored > 0;
}

const char* ConfigReader::NextLine() {
    if (!file_) return nullptr;
    while (ReadPiece()) {
        const char first = line_[0];
        if (first != ';' && first != '#' && first != '\n') return line_;
    }
    return nullptr;
}

bool StartsWithNoCase(const char* line, const char* word) {
    for (; *word; ++line, ++word) {
        if (LowerAscii(*line) != LowerAscii(*word)) return false;
    }
    return true;
}
