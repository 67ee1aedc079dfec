#include "local/macros.h"

#include <cstring>
#include <string>

#include "kanji/codec.h"
#include "kanji/sjis.h"
#include "local/config_reader.h"
#include "local/dos_shell.h"
#include "local/file_send.h"
#include "local/keyboard.h"
#include "local/local_link.h"
#include "local/local_state.h"
#include "local/prompt.h"
#include "local/session_log.h"
#include "local/zmodem_transfer.h"
#include "term/console.h"
#include "tunables.h"

static_assert(kMacroTextMax <= tunables::kKeyStoreMax,
              "a key buffer keeps room beyond its limit for one whole macro text");

namespace {

// The Alt+letter scan codes of the enhanced BIOS, one run per keyboard row.
struct LetterRow {
    uint8_t firstScanCode;
    const char* letters;
};
constexpr LetterRow kLetterRows[] = {{0x10, "qwertyuiop"}, {0x1E, "asdfghjkl"}, {0x2C, "zxcvbnm"}};

// The letter of an Alt+letter key, or 0.
char MacroLetter(uint8_t scanCode) {
    for (const LetterRow& row : kLetterRows) {
        if (scanCode < row.firstScanCode) continue;
        const size_t index = scanCode - row.firstScanCode;
        if (index < std::strlen(row.letters)) return row.letters[index];
    }
    return 0;
}

// The letter in the first column (either case) and ":" in the second.
bool IsBindingOf(const char* line, char letter) {
    return LowerAscii(line[0]) == letter && line[1] == ':';
}

// The first binding line of letter inside a *Commands section, or null when the section ends
// or the file ends first. A second *Commands header inside the section changes nothing.
const char* FindBinding(ConfigReader& reader, char letter) {
    bool inSection = false;
    while (const char* line = reader.NextLine()) {
        if (StartsWithNoCase(line, "*Commands")) {
            inSection = true;
        } else if (inSection) {
            if (IsSectionHeader(line)) return nullptr;
            if (IsBindingOf(line, letter)) return line;
        }
    }
    return nullptr;
}

// The binding's text after the colon, trimmed and cut. The file is closed again before this
// returns.
MacroLookup ReadBinding(char letter, char* text, ConfigReader::Failure failure) {
    ConfigReader reader;
    if (!reader.Open(failure)) return MacroLookup::kRefused;  // reported unless kSilent
    const char* line = FindBinding(reader, letter);
    if (!line) return MacroLookup::kUnbound;
    CopyTrimmed(text, line + 2, kMacroTextMax);
    return MacroLookup::kFound;
}

bool IsExitCommand(const char* text) {
    return EqualsNoCase(text, "$EXIT");
}

bool IsPrintableAscii(const char* text) {
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// A message on the prompt line until a key is pressed (the key is consumed); the cursor goes
// back where it was and keeps its shape.
void ReportOnPromptLine(const char* message) {
    const CursorPos cursor = VideoGetCursor();
    ShiftStatusSet(0);
    ClearPromptLine();
    ShowMessageAndWait(message);
    ClearPromptLine();
    ShiftStatusSet(1);
    VideoSetCursor(cursor);
}

void RunShellCommand(const char* commandLine) {
    RunDosShell(commandLine);
}

void SendFileCommand() {
    SendFile(localState.KanjiSend);
}

void RecordCommand() {
    ToggleRecording(0);
}

// Leaving JIS closes the Kanji-in state without sending a Kanji-out.
void ChooseKanjiCommand() {
    ChooseKanjiCode();
    if (*localLink.kanjiCode != kanji::kJis) localState.KanjiSend.JisKanjiIn = 0;
}

// The keywords that run a local command and leave the session going; a text equal to none of
// them, nor to $EXIT, is sent.
struct Keyword {
    const char* text;
    void (*run)();
};
constexpr Keyword kKeywords[] = {
    {"$DOS", [] { RunShellCommand(""); }},
    {"$SEND", SendFileCommand},
    {"$KANJI", ChooseKanjiCommand},
    {"$LINEDELIM", ChooseLineDelimiter},
    {"$RECORD", RecordCommand},
    {"$ZSEND", StartSendCommand},
};

// The bytes of the escape that the backslash begins with c, or null: the backslash stands
// for itself (and c, when there is one, is read as an ordinary character).
const char* EscapeBytes(char c) {
    switch (c) {
        case 'E':
            return "\x1b";
        case '\\':
            return "\\";
        case 'r':
            return "\r\n";
        default:
            return nullptr;
    }
}

// Never longer than the text: each escape stores at most as many bytes as it has characters.
uint8_t* StoreExpanded(const char* text, uint8_t* pos, int& count) {
    while (*text) {
        const char* escape = text[0] == '\\' ? EscapeBytes(text[1]) : nullptr;
        const size_t length = escape ? std::strlen(escape) : 1;
        std::memcpy(pos, escape ? escape : text, length);
        pos += length;
        count += static_cast<int>(length);
        text += escape ? 2 : 1;
    }
    return pos;
}

MacroLookup LookupLetterMacro(char letter, char* text) {
    const MacroLookup lookup = ReadBinding(letter, text, ConfigReader::Failure::kReported);
    if (lookup != MacroLookup::kFound) return lookup;
    if (!IsPrintableAscii(text)) {
        ReportOnPromptLine(" Invalid registerd command.");
        return MacroLookup::kRefused;
    }
    return MacroLookup::kFound;
}

// A text is sent as it stands in the JIS shift state: no Kanji-out goes before it.
MacroResult RunLetterMacro(char letter, uint8_t*& pos, int& count) {
    char text[kMacroTextMax + 1];
    const MacroLookup lookup = LookupLetterMacro(letter, text);
    if (lookup == MacroLookup::kUnbound) return MacroResult::kUnbound;
    if (lookup == MacroLookup::kRefused) return MacroResult::kDone;
    if (text[0] == '!') {
        RunShellCommand(text + 1);
        return MacroResult::kDone;
    }
    if (IsExitCommand(text)) return MacroResult::kEndSession;
    for (const Keyword& keyword : kKeywords) {
        if (EqualsNoCase(text, keyword.text)) {
            keyword.run();
            return MacroResult::kDone;
        }
    }
    pos = StoreExpanded(text, pos, count);
    return MacroResult::kDone;
}

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEsc = 0x1B;
// In the escape command line, the letter that leaves (either case), whatever it is bound to.
constexpr char kLeaveLetter = 'q';

bool IsAsciiLetter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The escape key as it is written in mivo.cfg: ^ and the character 40h above it.
std::string EscapeKeyName() {
    return {'^', static_cast<char>(*localLink.escapeKey + 0x40)};
}

// The keys the escape command line takes: a letter, the escape key, Enter and Esc.
bool IsEscapeCommandKey(uint16_t key) {
    if (IsExtendedKey(key)) return false;
    const auto c = static_cast<uint8_t>(key & 0xFF);
    return IsAsciiLetter(c) || c == *localLink.escapeKey || c == kEnter || c == kEsc;
}

// The escape command line on the prompt line until a key it takes, or a leave key
// (LeaveRequested). Other keys are ignored; a double-byte character is dropped whole, so that
// its trail byte is never taken for a letter.
uint16_t ReadEscapeCommand() {
    const std::string key = EscapeKeyName();
    const std::string title =
        " Mivo: a letter runs its macro, q leaves, " + key + " sends " + key + ", Esc returns ";
    PromptFrame frame(title.c_str(), PromptFrame::Input::kText);
    for (;;) {
        const uint16_t read = KeyRead();
        if (LeaveRequested() || IsEscapeCommandKey(read)) return read;
        if (!IsExtendedKey(read) && kanji::IsSjisLead(read & 0xFF) && KeyAvailable()) KeyRead();
    }
}

void ReportNoMacro(char letter) {
    ReportOnPromptLine((std::string(" No macro for ") + letter + ".").c_str());
}

}  // namespace

MacroLookup LookupMacro(uint8_t scanCode, char* text) {
    const char letter = MacroLetter(scanCode);
    return letter ? LookupLetterMacro(letter, text) : MacroLookup::kUnbound;
}

bool IsLeaveKey(uint16_t key) {
    const char letter = IsExtendedKey(key) ? MacroLetter(key >> 8) : 0;
    char text[kMacroTextMax + 1];
    return letter != 0 &&
           ReadBinding(letter, text, ConfigReader::Failure::kSilent) == MacroLookup::kFound &&
           IsExitCommand(text);
}

MacroResult RunMacroKey(uint8_t scanCode, uint8_t*& pos, int& count) {
    const char letter = MacroLetter(scanCode);
    return letter ? RunLetterMacro(letter, pos, count) : MacroResult::kUnbound;
}

bool RunEscapeCommand(uint8_t*& pos, int& count) {
    const uint16_t key = ReadEscapeCommand();
    if (LeaveRequested()) return true;  // the keyboard translation ends the session
    const auto c = static_cast<uint8_t>(key & 0xFF);
    if (c == *localLink.escapeKey) {
        pos = kanji::SendByte(*localLink.kanjiCode, localState.KanjiSend, c, pos, count);
        return true;
    }
    if (!IsAsciiLetter(c)) return true;  // Esc or Enter: back to the session
    const char letter = LowerAscii(static_cast<char>(c));
    if (letter == kLeaveLetter) return false;
    const MacroResult result = RunLetterMacro(letter, pos, count);
    if (result == MacroResult::kUnbound) ReportNoMacro(letter);
    return result != MacroResult::kEndSession;
}
