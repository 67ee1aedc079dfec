#include "app/config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/screen_size.h"
#include "app/session_config.h"
#include "local/config_reader.h"
#include "local/download_dir.h"
#include "pc/c_runtime.h"
#include "pc/dos.h"
#include "pc/hosting.h"
#include "pc/screen.h"
#include "term/console.h"
#include "tunables.h"

namespace {

constexpr int kKanjiValueLimit = 5;
constexpr int kYesNoValueLimit = 3;
constexpr int kKeyMapValueLimit = 5;
constexpr int kZmodemReceiveValueLimit = 3;
constexpr int kEscapeKeyValueLimit = 4;
constexpr int kFormFeedValueLimit = 8;
constexpr int kDelimiterValueLimit = 9;
constexpr int kScrollbackLinesValueLimit = 6;
constexpr int kZmodemMaxSizeValueLimit = 20;
constexpr int kDefaultHostLimit = 60;
constexpr int kLogDirLimit = 128;
constexpr int kDownloadDirLimit = 128;
constexpr int kAliasAddressLimit = 15;
constexpr int kAliasNameLimit = 60;
constexpr uint16_t kEnterCharacter = 0x0D;
constexpr uint16_t kEscCharacter = 0x1B;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a setting line, cut to limit characters, into value (limit + 1 bytes).
void TakeValue(const char* afterEquals, char* value, int limit) {
    CopyTrimmed(value, afterEquals, static_cast<uint16_t>(limit));
}

// "yes" sets the flag, "no" clears it; any other value leaves it as it was.
void TakeYesNo(const char* afterEquals, uint16_t& flag) {
    char word[kYesNoValueLimit + 1];
    TakeValue(afterEquals, word, kYesNoValueLimit);
    if (EqualsNoCase(word, "yes")) flag = 1;
    if (EqualsNoCase(word, "no")) flag = 0;
}

uint16_t KanjiCodeFrom(const char* value) {
    if (EqualsNoCase(value, "JIS")) return kKanjiJis;
    if (EqualsNoCase(value, "EUC")) return kKanjiEuc;
    if (EqualsNoCase(value, "UTF8") || EqualsNoCase(value, "UTF-8")) return kKanjiUtf8;
    return kKanjiSjis;  // "SJIS" and everything unknown
}

uint16_t LineDelimiterFrom(const char* value) {
    if (EqualsNoCase(value, "LF")) return kDelimLf;
    if (EqualsNoCase(value, "CR")) return kDelimCr;
    return kDelimCrLf;  // "CRLF" and everything unknown
}

// A count of lines: decimal digits (blanks after them ignored), at most the largest the
// setting takes. Anything else leaves lines as it was.
void TakeScrollbackLines(const char* value, uint32_t& lines) {
    const size_t digits = std::strspn(value, "0123456789");
    if (digits == 0 || value[digits + std::strspn(value + digits, " ")] != '\0') return;
    lines = std::min<uint32_t>(pc::LeadingDecimal(value), tunables::kMostScrollbackLines);
}

// A count of bytes: decimal digits (blanks after them ignored), at most the largest file
// ZMODEM reaches. Anything else leaves bytes as it was.
void TakeZmodemMaxSize(const char* value, uint64_t& bytes) {
    const size_t digits = std::strspn(value, "0123456789");
    if (digits == 0 || value[digits + std::strspn(value + digits, " ")] != '\0') return;
    uint64_t number = 0;
    for (size_t i = 0; i < digits && number <= tunables::kZmodemMostFileSize; ++i)
        number = number * 10 + static_cast<uint64_t>(value[i] - '0');
    bytes = std::min(number, tunables::kZmodemMostFileSize);
}

// "ask", "yes" or "no"; anything else leaves the value as it was.
void TakeZmodemReceive(const char* value, uint16_t& receive) {
    if (EqualsNoCase(value, "ask")) receive = kZmodemReceiveAsk;
    if (EqualsNoCase(value, "yes")) receive = kZmodemReceiveYes;
    if (EqualsNoCase(value, "no")) receive = kZmodemReceiveNo;
}

// The TermType names, separated by ",": each without its leading blanks and cut to its limit,
// empty ones left out, those past kTermTypeNames ignored; joined by "," into list.
void TakeTermTypes(const char* afterEquals, char* list) {
    char value[kConfigPieceLength + 1];
    TakeValue(afterEquals, value, kConfigPieceLength);
    char* out = list;
    int names = 0;
    for (const char* p = value; *p != '\0' && names < kTermTypeNames;) {
        const size_t piece = std::strcspn(p, ",");
        const size_t blanks = std::min(std::strspn(p, " "), piece);
        const size_t length = std::min(piece - blanks, static_cast<size_t>(kTermTypeNameLimit));
        if (length > 0) {
            if (names++ > 0) *out++ = ',';
            std::memcpy(out, p + blanks, length);
            out += length;
        }
        p += piece;
        if (*p == ',') ++p;
    }
    *out = '\0';
}

// "^" and a character for a control character (^] is 1Dh; a letter in either case), "none" or
// nothing for no escape key. ^@ is refused (no key types 00h as a character), and so are ^M and
// ^[, the Enter and Esc keys, which close the command line. Anything else leaves the key as it
// was.
void TakeEscapeKey(const char* value, uint16_t& key) {
    if (*value == '\0' || EqualsNoCase(value, "none")) {
        key = 0;
        return;
    }
    if (value[0] != '^' || value[1] == '\0' || value[2] != '\0') return;
    const char c = value[1];
    const auto code = static_cast<uint16_t>(c & 0x1F);
    const bool control = (c > '@' && c <= '_') || (c >= 'a' && c <= 'z');
    if (control && code != kEnterCharacter && code != kEscCharacter) key = code;
}

// "wait", "clear" or "linefeed"; anything else leaves the value as it was.
void TakeFormFeed(const char* value, uint16_t& formFeed) {
    if (EqualsNoCase(value, "wait")) formFeed = kFormFeedWait;
    if (EqualsNoCase(value, "clear")) formFeed = kFormFeedClear;
    if (EqualsNoCase(value, "linefeed")) formFeed = kFormFeedLineFeed;
}

uint16_t KeyMapFrom(const char* value) {
    return EqualsNoCase(value, "VT220") ? kKeyMapVt220 : kKeyMapPc;  // "PC" and everything unknown
}

// Applies a setting line: the first key (in this order) that begins the line, with the value
// after the line's first "=". A key line without "=" changes nothing.
void ApplySetting(const char* line) {
    const char* equals = std::strchr(line, '=');
    if (!equals) return;
    const char* value = equals + 1;
    char word[kDelimiterValueLimit + 1];
    SessionConfig& config = appState.sessionConfig;
    if (StartsWithNoCase(line, "Kanji")) {
        TakeValue(value, word, kKanjiValueLimit);
        config.KanjiCode = KanjiCodeFrom(word);
    } else if (StartsWithNoCase(line, "AmbiguousWide")) {
        TakeYesNo(value, config.AmbiguousWide);
    } else if (StartsWithNoCase(line, "DefaultHost")) {
        TakeValue(value, config.DefaultHost, kDefaultHostLimit);
    } else if (StartsWithNoCase(line, "LogDir")) {
        TakeValue(value, config.LogDir, kLogDirLimit);
    } else if (StartsWithNoCase(line, "RecordLog")) {
        TakeYesNo(value, config.RecordLog);
    } else if (StartsWithNoCase(line, "TermType")) {
        TakeTermTypes(value, config.TermType);
    } else if (StartsWithNoCase(line, "Delimiter")) {
        TakeValue(value, word, kDelimiterValueLimit);
        config.LineDelimiter = LineDelimiterFrom(word);
    } else if (StartsWithNoCase(line, "WindowSize")) {
        TakeYesNo(value, config.WindowSize);
    } else if (StartsWithNoCase(line, "SetTitle")) {
        TakeYesNo(value, config.SetTitle);
    } else if (StartsWithNoCase(line, "ScrollbackLines")) {
        TakeValue(value, word, kScrollbackLinesValueLimit);
        TakeScrollbackLines(word, config.ScrollbackLines);
    } else if (StartsWithNoCase(line, "KeyMap")) {
        TakeValue(value, word, kKeyMapValueLimit);
        config.KeyMap = KeyMapFrom(word);
    } else if (StartsWithNoCase(line, "DownloadDir")) {
        TakeValue(value, config.DownloadDir, kDownloadDirLimit);
    } else if (StartsWithNoCase(line, "ZmodemMaxSize")) {
        char number[kZmodemMaxSizeValueLimit + 1];
        TakeValue(value, number, kZmodemMaxSizeValueLimit);
        TakeZmodemMaxSize(number, config.ZmodemMaxSize);
    } else if (StartsWithNoCase(line, "ZmodemReceive")) {
        TakeValue(value, word, kZmodemReceiveValueLimit);
        TakeZmodemReceive(word, config.ZmodemReceive);
    } else if (StartsWithNoCase(line, "EscapeKey")) {
        TakeValue(value, word, kEscapeKeyValueLimit);
        TakeEscapeKey(word, config.EscapeKey);
    } else if (StartsWithNoCase(line, "FormFeed")) {
        TakeValue(value, word, kFormFeedValueLimit);
        TakeFormFeed(word, config.FormFeed);
    }
}

struct AliasEntry {
    char address[kAliasAddressLimit + 1];
    char name[kAliasNameLimit + 1];
};

// Splits a *Hosts entry into its first two words. False when it has fewer than two.
bool ParseAliasEntry(const char* line, AliasEntry& entry) {
    char text[kConfigPieceLength + 1];
    std::strcpy(text, line);
    text[std::strcspn(text, ";#\r\n")] = '\0';  // a trailing comment, and the line end
    char* words[2];
    int found = 0;
    char* p = text;
    while (found < 2) {
        p += std::strspn(p, " \t");
        if (*p == '\0') break;
        words[found++] = p;
        p += std::strcspn(p, " \t");
        if (*p != '\0') *p++ = '\0';
    }
    if (found < 2) return false;
    CopyTrimmed(entry.address, words[0], kAliasAddressLimit);
    CopyTrimmed(entry.name, words[1], kAliasNameLimit);
    return true;
}

}  // namespace

int LoadSettings() {
    ConfigReader reader;
    if (!reader.Open()) return 0;
    appState.sessionConfig = SessionConfig{};
    std::strcpy(appState.sessionConfig.TermType, "UNKNOWN");
    while (const char* line = reader.NextLine()) {
        if (IsSectionHeader(line)) break;  // settings stand before the first header only
        ApplySetting(line);
    }
    SessionConfig& config = appState.sessionConfig;
    const std::string downloadDir = ResolveDownloadDir(config.DownloadDir);
    std::snprintf(config.DownloadDir, sizeof config.DownloadDir, "%s", downloadDir.c_str());
    if (appState.sessionConfig.WindowSize) pc::DosFollowWindowSize(AdoptScreenSize);
    pc::DosSetScrollbackLines(static_cast<int>(appState.sessionConfig.ScrollbackLines));
    MeasureScreen();
    ShiftStatusSet(1);
    return 1;
}

int LookupHostAlias(char* hostText) {
    ConfigReader reader;
    if (!reader.Open()) return 0;
    bool inHosts = false;
    AliasEntry entry;
    while (const char* line = reader.NextLine()) {
        const bool hostsHeader = StartsWithNoCase(line, "*Hosts");
        if (!inHosts) {
            inHosts = hostsHeader;
            continue;
        }
        if (hostsHeader) continue;
        if (IsSectionHeader(line)) return 0;
        if (!ParseAliasEntry(line, entry) || std::strcmp(entry.name, hostText) != 0) continue;
        if (!IsDigit(entry.address[0])) return 0;
        std::strcpy(hostText, entry.address);
        return 1;
    }
    return 0;
}
