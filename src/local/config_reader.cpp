#include "local/config_reader.h"

#include <cstring>
#include <string>

#include "local/local_state.h"
#include "term/console.h"

ConfigReader::~ConfigReader() {
    if (file_) std::fclose(file_);
}

// A file that opens but cannot be read (a directory, a read error) cannot be opened either:
// the first byte is read here, so that it is not taken for an empty file.
bool ConfigReader::Open() {
    file_ = std::fopen(localState.ConfigPath, "r");
    if (file_) {
        const int first = std::getc(file_);
        if (first != EOF || !std::ferror(file_)) {
            std::ungetc(first, file_);
            return true;
        }
        std::fclose(file_);
        file_ = nullptr;
    }
    ConPutLine(("Can't open " + std::string(localState.ConfigPath)).c_str());
    return false;
}

const char* ConfigReader::NextLine() {
    if (!file_) return nullptr;
    // fgets takes at most kConfigPieceLength characters, the line end included.
    while (std::fgets(line_, sizeof line_, file_)) {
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

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(const char* text, const char* word) {
    return std::strlen(text) == std::strlen(word) && StartsWithNoCase(text, word);
}
