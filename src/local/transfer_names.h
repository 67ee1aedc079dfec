// Names of the files that ZMODEM moves: what a name from the host becomes on this side, and
// what the host is told of a file sent, each way between the host's Kanji code and the file
// system's UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The name a received file gets: the last path element of the host's name ("/" or "\"
// separated), from the host's Kanji code into UTF-8, with a first "." (a hidden file), "-" (an
// option to commands) or "~" (a home folder to the shell) made "_": ".bash_profile" becomes
// "_bash_profile". Refused, with the reason, when it is empty, "." or "..", holds a control
// character (direction marks included), has bytes that are no character in the host's code, or
// is longer than file systems take (255 bytes).
struct ReceivedName {
    std::string name;     // "" when refused
    std::string refusal;  // why, for the result line
};
ReceivedName SafeReceivedName(const std::string& hostName, uint16_t kanjiCode);

// The n-th other name for a name that is taken: "report.txt" becomes "report.1.txt",
// "README" "README.1", ".profile" ".profile.1". n 0 gives the name itself. A name that the
// number would make longer than file systems take loses the end of its stem.
std::string NumberedName(const std::string& name, int n);

// The temporary name a received file has until it is whole: the name and ".part", or for a
// name too long for that, its beginning, "~", eight hex digits from the whole name, ".part".
std::string PartName(const std::string& name);

// What the host is told of a local file: the last element of its path, from UTF-8 into the
// host's Kanji code; a character the code lacks becomes "_".
std::string HostNameFor(const std::string& path, uint16_t kanjiCode);

// UTF-8 text as the screen shows it (Shift-JIS); a character it lacks becomes "?".
std::string ScreenText(const std::string& utf8);

// Whether a file name matches a pattern where "*" stands for any characters and "?" for
// one.
bool MatchesPattern(std::string_view pattern, std::string_view name);
