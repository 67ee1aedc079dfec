/*
 * Reads the file named by ConfigPath a line at a time, leaving out comments and empty lines.
 */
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

const char* ConfigReader::NextLine() {
    if (!file_) return nullptr;
    // fgets takes at most kConfigPieceLength characters, the line end included.
    while (std::fgets(line_, sizeof line_, file_)) {
        const char first = line_[0];
        // A line longer than the buffer comes in pieces, each tested here like a line.
        if (first != ';' && first != '#' && first != '\n') return line_;
    }
    return nullptr;
}

bool StartsWithNoCase(const char* line, const char* word) {
    for (; *word; ++line, ++word) {
        // A line shorter than the word fails at its terminating zero, so nothing past it is read.
        if (LowerAscii(*line) != LowerAscii(*word)) return false;
    }
    return true;
}
