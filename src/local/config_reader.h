// The one line reader of mivo.cfg, shared by the settings load, the host-alias lookup and the
// macro lookup. Each reader reads the file anew, whole, when it opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "local/local_state.h"  // ConfigPath

// A read takes at most this many characters, the line end counting as one. A longer line comes
// in pieces, and each piece is a line of its own (a long comment's tail is read as a line).
constexpr int kConfigPieceLength = 127;

class ConfigReader {
  public:
    // Whether a failed open says why.
    enum class Failure { kReported, kSilent };
    // Reads ConfigPath. On failure prints "Can't open <ConfigPath>", or "Can't read
    // <ConfigPath>: over N KB" for a file larger than tunables::kSettingsFileMaxBytes (unless
    // kSilent), and returns false.
    bool Open(Failure failure = Failure::kReported);
    // The next line worth looking at: comments (";" or "#" first) and empty lines are skipped.
    // The text keeps its line end when the piece reached it. Null at the end of the file.
    const char* NextLine();

  private:
    bool TakePiece();

    std::vector<uint8_t> text_;
    size_t next_ = 0;
    char line_[kConfigPieceLength + 1] = {};
};

// ASCII upper-case letters as lower case; every other character unchanged.
char LowerAscii(char c);
// True when line begins with word, ASCII letters compared without regard to case.
bool StartsWithNoCase(const char* line, const char* word);
// True when text is word, ASCII letters compared without regard to case.
bool EqualsNoCase(const char* text, const char* word);
// A section header: a line that begins with "*".
inline bool IsSectionHeader(const char* line) {
    return line[0] == '*';
}
