// WATTCP.CFG. Each line yields a key and a value of at most kFieldMax characters each: what a
// longer key or value gathers past that is dropped (the line still counts, with the cut text).
// INCLUDE files nest at most kMaxIncludeDepth deep; an INCLUDE at that depth prints
// "\n\rINCLUDE nested too deep: 'NAME'\n\r" and is skipped, so a file that includes itself, or
// a ring of files, ends after a few rounds. A file over tunables::kSettingsFileMaxBytes is not
// read ("\n\rUnable to read 'NAME': over N KB\n\r"), and once the files together would pass
// tunables::kNetworkConfigMaxBytes the whole reading ends ("...: INCLUDE files over N KB in
// all"): a file that includes itself many times over ends soon too.
#include "net/wattcp/config_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/wattcp/messages.h"
#include "net/wattcp/settings.h"
#include "pc/c_runtime.h"
#include "pc/dos.h"
#include "tunables.h"

namespace wattcp {

uint32_t (*configNameLookUp)(const char* name) = nullptr;

namespace {

constexpr int kFieldMax = 79;  // characters of a key or a value kept
constexpr uint8_t kCtrlZ = 26;
constexpr char kFileName[] = "WATTCP.CFG";

int readDepth = 0;  // the depth of the file being read; 0 outside any

// What the files of one configuration may still hold together; ended once they would pass it.
struct ReadBudget {
    size_t left = tunables::kNetworkConfigMaxBytes;
    bool ended = false;
};
ReadBudget budget;

struct Field {
    char text[kFieldMax + 1] = "";
    int length = 0;

    void Add(char c) {
        if (length == kFieldMax) return;
        text[length++] = c;
        text[length] = '\0';
    }
};

// Gathers one line's key and value from its bytes.
class LineGatherer {
  public:
    // True when the byte ended the line: the key and value are then complete.
    bool Take(uint8_t byte) {
        if (byte == '\r' || byte == '\n') return true;
        if (comment_) return false;
        if (byte == '"') {
            quoted_ = !quoted_;
            return false;
        }
        if (!quoted_ && IsUnquotedSpecial(byte)) return false;
        (inValue_ ? value_ : key_).Add(static_cast<char>(byte));
        return false;
    }

    // Applies the line when both its key and its value hold something, and starts a new one.
    void Finish() {
        if (key_.text[0] && value_.text[0]) {
            for (char* p = key_.text; *p; ++p)
                if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
            ApplySetting(key_.text, value_.text);
        }
        *this = LineGatherer{};
    }

  private:
    // Blanks, "=" and the comment marks outside quotes: true when the byte was one (and used up).
    bool IsUnquotedSpecial(uint8_t byte) {
        switch (byte) {
            case ' ':
            case '\t':
                return true;
            case '=':
                inValue_ = true;
                return true;  // the first ends the key, the rest drop
            case '#':
            case ';':
                comment_ = true;
                return true;
            default:
                return false;
        }
    }

    Field key_;
    Field value_;
    bool inValue_ = false;
    bool quoted_ = false;
    bool comment_ = false;
};

std::string KbText(size_t bytes) {
    return std::to_string(bytes / 1024) + " KB";
}

void PrintQuoted(const char* before, const char* name, const std::string& after = "") {
    StackPrint(before);
    StackPrint(name);
    StackPrint("'");
    StackPrint(after.c_str());
    StackPrint("\n\r");
}

// A file past its own limit is skipped; one past what the configuration may still hold ends
// the whole reading.
void RefuseTooLarge(const std::string& path, size_t limit) {
    const bool pastTotal = limit < tunables::kSettingsFileMaxBytes;
    if (pastTotal) budget.ended = true;
    PrintQuoted("\n\rUnable to read '", path.c_str(),
                pastTotal
                    ? ": INCLUDE files over " + KbText(tunables::kNetworkConfigMaxBytes) + " in all"
                    : ": over " + KbText(tunables::kSettingsFileMaxBytes));
}

// Reads and applies the file; false when it cannot be opened. A file that is too large is
// found but not read.
bool ReadConfigFile(const std::string& path, int depth) {
    const size_t limit = std::min(tunables::kSettingsFileMaxBytes, budget.left);
    std::vector<uint8_t> text;
    const pc::FileRead read = pc::DosReadFile(path.c_str(), limit, text);
    if (read == pc::FileRead::kCannotRead) return false;
    if (read == pc::FileRead::kTooLarge)
        RefuseTooLarge(path, limit);
    else
        ReadConfigText(text.data(), text.size(), depth);
    return true;
}

uint16_t NumberValue(const char* text) {
    return static_cast<uint16_t>(pc::LeadingDecimal(text));
}

// a.b.c.d, a leading "[" skipped, each number modulo 256; 0.0.0.0 with fewer than three dots.
uint32_t DottedValue(const char* text) {
    if (*text == '[') ++text;
    uint32_t address = 0;
    for (int shift = 24;; shift -= 8) {
        address |= (pc::LeadingDecimal(text) & 0xFF) << shift;
        if (shift == 0) return address;
        text = std::strchr(text, '.');
        if (!text) return 0;
        ++text;
    }
}

// Dotted decimal when the text has only digits, dots, spaces and brackets; else a host name.
uint32_t AddressValue(const char* text) {
    if (text[std::strspn(text, "0123456789. []")] == '\0') return DottedValue(text);
    return configNameLookUp ? configNameLookUp(text) : 0;
}

void CopyKept(char* destination, const char* text, size_t kept) {
    const size_t length = std::min(std::strlen(text), kept);
    std::memcpy(destination, text, length);
    destination[length] = '\0';
}

// Copies text up to the first comma into part; what follows the comma, or nullptr without one.
const char* CopyToComma(const char* text, char* part) {
    const char* comma = std::strchr(text, ',');
    CopyKept(part, text, comma ? size_t(comma - text) : kFieldMax);
    return comma ? comma + 1 : nullptr;
}

// The mask that a subnet given without one gets, by its first number.
uint32_t MaskForSubnet(uint32_t subnet) {
    const uint32_t first = subnet >> 24;
    if (first < 128) return 0xFF000000;
    if (first < 192) return 0xFFFFFE00;
    return 0xFFFFFF00;
}

// Before the first route with a smaller mask: most specific first, equal masks in file order.
void InsertRoute(const Route& route) {
    Route* routes = stackSettings.routes;
    int at = 0;
    while (at < stackSettings.routeCount && routes[at].mask >= route.mask) ++at;
    for (int i = stackSettings.routeCount; i > at; --i) routes[i] = routes[i - 1];
    routes[at] = route;
    ++stackSettings.routeCount;
}

// gateway[,subnet[,mask]]: without a subnet the default route.
void AddGateway(const char* value) {
    if (stackSettings.routeCount == kMaxRoutes) return;
    char part[kFieldMax + 1];
    Route route;
    const char* subnet = CopyToComma(value, part);
    route.gateway = DottedValue(part);
    if (subnet) {
        const char* mask = CopyToComma(subnet, part);
        route.subnet = DottedValue(part);
        route.mask = mask ? DottedValue(mask) : MaskForSubnet(route.subnet);
    }
    InsertRoute(route);
}

void AddServer(uint32_t* servers, int& count, const char* value) {
    if (count == kMaxServers) return;
    const uint32_t address = AddressValue(value);
    if (address != 0) servers[count++] = address;
}

void ApplyMyIp(const char* value) {
    // Only switches BOOTP on: a later address line leaves it on.
    if (*value == 'B' || *value == 'b')
        stackSettings.bootpOn = true;
    else
        stackSettings.myIp = AddressValue(value);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// hh:hh:hh:hh:hh:hh,a.b.c.d: the address is ours only when the six bytes are the card's.
void ApplyEthIp(const char* value) {
    const char* p = value;
    for (int i = 0; i < 6; ++i, p += 3) {
        const int high = HexDigit(p[0]);
        const int low = high < 0 ? -1 : HexDigit(p[1]);
        if (low < 0 || p[2] != (i < 5 ? ':' : ',')) return;
        if (high * 16 + low != stackSettings.mac[i]) return;
    }
    stackSettings.myIp = DottedValue(p);
}

void Include(const char* value) {
    const bool optional = *value == '?';
    const char* name = value + (optional ? 1 : 0);
    if (readDepth >= kMaxIncludeDepth) {
        PrintQuoted("\n\rINCLUDE nested too deep: '", name);
        return;
    }
    if (!ReadConfigFile(name, readDepth + 1) && !optional)
        PrintQuoted("\n\rUnable to open '", name);
}

struct KeyAction {
    const char* key;
    void (*apply)(const char* value);
};

const KeyAction kKeyActions[] = {
    {"MY_IP", ApplyMyIp},
    {"NETMASK", [](const char* v) { stackSettings.netmask = AddressValue(v); }},
    {"GATEWAY", AddGateway},
    {"NAMESERVER",
     [](const char* v) { AddServer(stackSettings.nameServers, stackSettings.nameServerCount, v); }},
    {"COOKIE",
     [](const char* v) {
         AddServer(stackSettings.cookieServers, stackSettings.cookieServerCount, v);
     }},
    {"DOMAINSLIST", [](const char* v) { CopyKept(stackSettings.domainsList, v, kDomainMax); }},
    {"HOSTNAME", [](const char* v) { CopyKept(stackSettings.hostName, v, kHostNameKept); }},
    {"SOCKDELAY", [](const char* v) { stackSettings.sockDelay = NumberValue(v); }},
    {"ETHIP", ApplyEthIp},
    {"MSS", [](const char* v) { stackSettings.mss = NumberValue(v); }},
    {"BOOTP", [](const char* v) { stackSettings.bootpServer = AddressValue(v); }},
    {"BOOTPTO", [](const char* v) { stackSettings.bootpTimeout = NumberValue(v); }},
    {"DOMAINTO", [](const char* v) { stackSettings.domainTimeout = NumberValue(v); }},
    {"INACTIVE", [](const char* v) { stackSettings.inactive = NumberValue(v); }},
    {"PRINT",
     [](const char* v) {
         StackPrint(v);
         StackPrint("\n\r");
     }},
    {"INCLUDE", Include},
};

}  // namespace

bool ReadNetworkConfig() {
    budget = ReadBudget{};
    if (const char* folder = std::getenv(kFileName)) {
        if (ReadConfigFile(std::string(folder) + "/" + kFileName, 1)) return true;
    }
    return ReadConfigFile(kFileName, 1);
}

// A Ctrl+Z ends the text; a last line without a line end is never applied. The top file
// (depth 1) begins the budget of its configuration.
void ReadConfigText(const uint8_t* text, size_t length, int depth) {
    if (depth == 1) budget = ReadBudget{};
    budget.left -= std::min(length, budget.left);
    const int outerDepth = readDepth;
    readDepth = depth;
    LineGatherer line;
    for (size_t i = 0; i < length && text[i] != kCtrlZ && !budget.ended; ++i) {
        if (!line.Take(text[i])) continue;
        pc::DosCheckTermination();
        line.Finish();
    }
    readDepth = outerDepth;
}

void ApplySetting(const char* key, const char* value) {
    for (const KeyAction& action : kKeyActions) {
        if (std::strcmp(key, action.key) == 0) {
            action.apply(value);
            return;
        }
    }
}

}  // namespace wattcp
