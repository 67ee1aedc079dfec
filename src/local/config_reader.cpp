#include "local/config_reader.h"

#include <cstring>
#include <string>

#include "local/local_state.h"
#include "pc/dos.h"
#include "term/console.h"
#include "tunables.h"

bool ConfigReader::Open(Failure failure) {
    const std::string path = localState.ConfigPath;
    next_ = 0;
    const pc::FileRead read = pc::DosReadFile(path.c_str(), tunables::kSettingsFileMaxBytes, text_);
    if (read == pc::FileRead::kRead) return true;
    if (failure == Failure::kSilent) return false;
    const std::string limit = std::to_string(tunables::kSettingsFileMaxBytes / 1024) + " KB";
    ConPutLine((read == pc::FileRead::kTooLarge ? "Can't read " + path + ": over " + limit
                                                : "Can't open " + path)
                   .c_str());
    return false;
}

// The next piece as a text-mode line read takes it: up to kConfigPieceLength characters, the
// line end included. A NUL byte ends the line's text where it stands.
bool ConfigReader::TakePiece() {
    if (next_ >= text_.size()) return false;
    size_t length = 0;
    // The buffer has one byte more than this limit, for the NUL. A line of 200 characters and its
    // line end comes as pieces of 127 and 74.
    while (length < kConfigPieceLength && next_ < text_.size()) {
        const char c = static_cast<char>(text_[next_++]);
        line_[length++] = c;
        if (c == '\n') break;
    }
    line_[length] = '\0';
    return true;
}

const char* ConfigReader::NextLine() {
    while (TakePiece()) {
        const char first = line_[0];
        if (first != ';' && first != '#' && first != '\n') return line_;
    }
    return nullptr;
}

bool StartsWithNoCase(const char* line, const char* word) {
    // A line shorter than word stops at its own NUL, which differs from the word's character. An
    // empty word matches every line.
    for (; *word; ++line, ++word) {
        if (LowerAscii(*line) != LowerAscii(*word)) return false;
    }
    return true;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(const char* text, const char* word) {
    // With equal lengths, a matching beginning is a match of the whole.
    return std::strlen(text) == std::strlen(word) && StartsWithNoCase(text, word);
}
