#include "local/transfer_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kanji/codec.h"
#include "kanji/sjis.h"
#include "kanji/unicode.h"

namespace {

// Linux file systems take names of up to 255 bytes.
constexpr size_t kNameBytesMost = 255;
constexpr char kPartSuffix[] = ".part";

// The scalars of UTF-8 text; false when it is not well formed.
bool DecodeUtf8(std::string_view text, std::vector<uint32_t>& scalars) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size();) {
        // Goes in as the bytes left and comes back as the bytes this character took, which is what
        // moves i on.
        size_t length = text.size() - i;
        uint32_t scalar = 0;
        if (!kanji::ReadUtf8(bytes + i, length, scalar)) return false;
        scalars.push_back(scalar);
        i += length;
    }
    return true;
}

// The Shift-JIS that the host's code gives for its bytes, as the screen would receive them.
std::string* receiving = nullptr;
void KeepSjis(uint8_t b) {
    receiving->push_back(static_cast<char>(b));
}
// A character the screen would keep whole has no Shift-JIS form: the name is refused, as for a
// control byte.
void RefuseCell(uint32_t, int) {
    receiving->push_back('\0');
}
// Every character code page 932 holds, as two bytes where it has them.
const kanji::ScreenWriter kKeepSjis{KeepSjis, RefuseCell, true};

// JIS: ESC $ B or ESC $ @ shifts in, ESC ( B or ESC ( J out, as the screen's interpreter
// takes them; i is left on the designation's last byte.
bool TakeJisDesignation(const std::string& text, size_t& i, kanji::ReceiveState& state) {
    const std::string_view rest = std::string_view(text).substr(i, 3);
    const bool in = rest == "\x1b$B" || rest == "\x1b$@";
    if (!in && rest != "\x1b(B" && rest != "\x1b(J") return false;
    state.JisShiftIn = in ? 1 : 0;
    // Two, not three: the caller's loop adds the step over the last byte.
    i += 2;
    return true;
}

std::string HostTextToSjis(const std::string& hostText, uint16_t kanjiCode) {
    std::string sjis;
    receiving = &sjis;
    kanji::ReceiveState state{};
    for (size_t i = 0; i < hostText.size(); ++i) {
        if (kanjiCode == kanji::kJis && TakeJisDesignation(hostText, i, state)) continue;
        const auto b = static_cast<uint8_t>(hostText[i]);
        // A byte that ReceiveByte does not take is kept unchanged.
        if (!kanji::ReceiveByte(kanjiCode, state, b, kKeepSjis)) sjis.push_back(hostText[i]);
    }
    receiving = nullptr;
    if (state.PendingLead != 0) sjis.push_back('\0');  // cut short: refused as a control
    return sjis;
}

// The scalars of Shift-JIS text; false at a byte or pair that is no character.
bool DecodeSjis(const std::string& sjis, std::vector<uint32_t>& scalars) {
    // A lead byte joins the byte after it: 0x95 0x5C becomes the one code 0x955C, so its second
    // byte is never mistaken for a backslash. A lead with nothing after it fails.
    for (size_t i = 0; i < sjis.size(); ++i) {
        const auto b = static_cast<uint8_t>(sjis[i]);
        uint16_t code = b;
        if (kanji::IsSjisLead(b)) {
            if (i + 1 == sjis.size()) return false;
            code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[++i]));
        }
        const uint32_t scalar = code < 0x80 ? code : kanji::SjisToUnicode(code);
        // Zero means no character, except for the NUL byte itself, which passes here and is left
        // for IsControl to refuse.
        if (scalar == 0 && code != 0) return false;
        scalars.push_back(scalar);
    }
    return true;
}

bool IsControl(uint32_t scalar) {
    // C0 controls, DEL and C1 controls. This holds for scalars only: in UTF-8 bytes, 0x80 to 0x9F
    // also occur inside ordinary characters.
    return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F);
}

std::string EncodeUtf8(const std::vector<uint32_t>& scalars) {
    std::string text;
    for (const uint32_t scalar : scalars) {
        uint8_t bytes[kanji::kUtf8Max];
        int count = 0;
        kanji::StoreUtf8(bytes, count, scalar);
        text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    }
    return text;
}

std::string_view LastElement(std::string_view path, std::string_view separators) {
    const size_t slash = path.find_last_of(separators);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The first bytes of UTF-8 text, at most most of them, cut between characters.
std::string_view Utf8Prefix(std::string_view text, size_t most) {
    if (text.size() <= most) return text;
    size_t cut = most;
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

// The lead byte plus the continuation bytes (10xxxxxx) after it. The result is at least 1, even on
// a stray byte, so a caller always advances; at must lie inside text.
size_t Utf8Length(std::string_view text, size_t at) {
    size_t length = 1;
    while (at + length < text.size() && (static_cast<uint8_t>(text[at + length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

}  // namespace

ReceivedName SafeReceivedName(const std::string& hostName, uint16_t kanjiCode) {
    std::vector<uint32_t> scalars;
    const bool readable = kanjiCode == kanji::kUtf8
                              ? DecodeUtf8(hostName, scalars)
                              : DecodeSjis(HostTextToSjis(hostName, kanjiCode), scalars);
    if (!readable) return {"", "its name is not text in the host's Kanji code"};
    for (const uint32_t scalar : scalars) {
        if (IsControl(scalar) || kanji::IsDirectionMark(scalar))
            return {"", "its name holds a control character"};
    }
    std::string name(LastElement(EncodeUtf8(scalars), "/\\"));
    if (name.empty()) return {"", "it has no name"};
    if (name == "." || name == "..") return {"", "its name is . or .."};
    if (name.size() > kNameBytesMost) return {"", "its name is too long"};
    if (name[0] == '.' || name[0] == '-' || name[0] == '~') name[0] = '_';
    return {name, ""};
}

std::string NumberedName(const std::string& name, int n) {
    if (n == 0) return name;
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) dot = name.size();
    const std::string number = "." + std::to_string(n);
    const std::string_view extension = std::string_view(name).substr(dot);
    // A long name gives up the end of its stem to the number.
    const size_t room = kNameBytesMost - std::min(kNameBytesMost, number.size() + extension.size());
    return std::string(Utf8Prefix(std::string_view(name).substr(0, dot), room)) + number +
           std::string(extension);
}

std::string PartName(const std::string& name) {
    if (name.size() + sizeof kPartSuffix - 1 <= kNameBytesMost) return name + kPartSuffix;
    // FNV-1a of the whole name tells parts of names with the same beginning apart.
    uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "~%08x", hash);
    const size_t room = kNameBytesMost - (sizeof kPartSuffix - 1) - std::strlen(suffix);
    return std::string(Utf8Prefix(name, room)) + suffix + kPartSuffix;
}

std::string HostNameFor(const std::string& path, uint16_t kanjiCode) {
    const std::string name(LastElement(path, "/"));
    std::vector<uint32_t> scalars;
    // Not UTF-8, so there are no characters to convert: one "_" stands for each byte.
    if (!DecodeUtf8(name, scalars)) return std::string(name.size(), '_');
    if (kanjiCode == kanji::kUtf8) return name;
    std::string host;
    // Kept across the whole name, because a shift made for one character still holds for the next.
    kanji::SendState state{};
    uint8_t bytes[8];
    for (const uint32_t scalar : scalars) {
        int count = 0;
        const uint16_t sjis = kanji::UnicodeToSjis(scalar);
        if (sjis == 0 || IsControl(scalar)) {
            kanji::SendByte(kanjiCode, state, '_', bytes, count);
        } else if (sjis > 0xFF) {
            kanji::SendPair(kanjiCode, state, static_cast<uint8_t>(sjis >> 8),
                            static_cast<uint8_t>(sjis & 0xFF), bytes, count);
        } else {
            kanji::SendByte(kanjiCode, state, static_cast<uint8_t>(sjis), bytes, count);
        }
        host.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    }
    int count = 0;
    // A name that ends in Kanji would otherwise leave the host shifted in for whatever follows it.
    kanji::SendShiftOut(state, bytes, count);
    host.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    return host;
}

std::string ScreenText(const std::string& utf8) {
    std::vector<uint32_t> scalars;
    if (!DecodeUtf8(utf8, scalars)) return std::string(utf8.size(), '?');
    std::string sjis;
    for (const uint32_t scalar : scalars) {
        const uint16_t code = kanji::UnicodeToSjis(scalar);
        if (code == 0 || IsControl(scalar)) {
            sjis += '?';
        } else if (code > 0xFF) {
            sjis += static_cast<char>(code >> 8);
            sjis += static_cast<char>(code & 0xFF);
        } else {
            sjis += static_cast<char>(code);
        }
    }
    return sjis;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*') {
        // Tries every tail, the empty one included, so "a*" matches "a". For "*.txt" and "a.txt",
        // skip 0 fails and skip 1 leaves ".txt", which matches.
        for (size_t skip = 0; skip <= name.size(); ++skip) {
            if (MatchesPattern(pattern.substr(1), name.substr(skip))) return true;
        }
        return false;
    }
    if (name.empty()) return false;
    if (pattern[0] == '?')
        return MatchesPattern(pattern.substr(1), name.substr(Utf8Length(name, 0)));
    // Comparing bytes is enough for literal characters of any length, and makes the match
    // case-sensitive.
    return pattern[0] == name[0] && MatchesPattern(pattern.substr(1), name.substr(1));
}
