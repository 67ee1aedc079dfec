// Which terminfo entry a host without Mivo's own can be told: each of the candidate entries of
// ncurses-base with colour, capability by capability, as a program would send it, on this
// terminal (80 x 25 PC screen, Kanji=UTF8) and on libvterm (80 x 24), and each key as the
// VT220 key map sends it. A capability is
//   right  the same characters, colours the PC can show, cursor and answers as on libvterm;
//   lost   right, but its own effect does not show: a rendition the PC screen has no form for
//          (underline, italics, dim), a title, a cursor shape, a visible bell, mouse reports,
//          a colour table;
//   wrong  anything else, or a key of the map the entry names otherwise or not at all.
// The fallback of the sample mivo.cfg must have none wrong, and so must Mivo's own entry. The
// test prints what it found for every candidate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "local/keyboard.h"
#include "local/local_link.h"
#include "local/local_state.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "term/interpreter.h"
#include "term/term_link.h"
#include "tests/term/term_fixture.h"
#include "tests/terminfo/entry.h"
#include "tests/tty/vterm_screen.h"
#include "tty/held.h"
#include "tty/pc_colours.h"

namespace {

using terminfo_test::Entry;
using terminfo_test::Filled;

constexpr int kRows = 24;
constexpr int kCols = 80;

// The fallback that the sample mivo.cfg names after mivo-16color: of the least wrong, the one
// every host's terminfo has (xterm-debian is Debian's own, xterm-xfree86 an older xterm's).
constexpr const char* kFallback = "xterm";

// ncurses-base's entries with colour (Debian installs ncurses-base on every system).
constexpr const char* kCandidates[] = {
    "ansi",         "cons25",         "cygwin",          "Eterm-color",  "hurd",
    "linux",        "mach-color",     "mach-gnu-color",  "pcansi",       "rxvt",
    "rxvt-unicode", "screen",         "screen-256color", "tmux",         "wsvt25",
    "xterm",        "xterm-256color", "xterm-color",     "xterm-debian", "xterm-xfree86",
};

// A libvterm colour as a PC colour: the ANSI colours, the bright ones (the background has only
// the first eight), the defaults (white on black); -1 for one of the 256 past them.
int PcColourOf(const VTermColor& colour, bool foreground) {
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx >= 16) return -1;
    const unsigned index = colour.indexed.idx;
    const uint8_t pc = tty::PcColourOfAnsi(index % 8);
    return index >= 8 && foreground ? pc | 8 : pc;
}

// ---- one capability on both terminals ----

struct Step {
    std::string capability;  // empty: text
    std::vector<long> numbers = {};
    std::string text = "";
};

Step Cap(const std::string& name, std::vector<long> numbers = {}) {
    return {name, std::move(numbers)};
}
Step Text(const std::string& text) {
    return {"", {}, text};
}

// What a full-screen program does first, in plain ANSI so that only the capability measured
// comes from the entry: clear, 24 rows of text short of the last column, the cursor at row
// 10, column 20.
std::string Prelude() {
    std::string bytes = "\x1b[H\x1b[2J";
    for (int r = 0; r < kRows; ++r)
        bytes += "\x1b[" + std::to_string(r + 1) + ";1Hrow " + std::to_string(r + 1) +
                 " abcdefghijklmnopqrstuvwxyz" + std::string(20, static_cast<char>('A' + r));
    return bytes + "\x1b[10;20H";
}

// What libvterm is fed for the bytes the terminals are given. libvterm (0.1.4) lacks xterm's
// CSI ? 47 h / l, the alternate screen without a clear; on a terminal just started that screen
// is blank, so CSI ? 1047, which libvterm has, shows the same there.
std::string ForLibvterm(std::string bytes) {
    for (const char* form : {"\x1b[?47h", "\x1b[?47l"}) {
        const std::string from = form;
        const std::string to = std::string("\x1b[?1047") + from.back();
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
            bytes.replace(at, from.size(), to);
    }
    return bytes;
}

enum class Verdict { kRight, kLost, kWrong };

struct Finding {
    Verdict verdict;
    std::string why;
};

// Runs the steps after the prelude, and a marker X after them, on both terminals; reference,
// when given, is what libvterm gets instead. libvterm keeps no invisible text: where the steps
// may make some (concealing), a cell here whose text has the colour of its background is
// right too.
Finding Compare(const std::vector<Step>& steps, std::string reference = "",
                bool concealing = false) {
    std::string bytes = Prelude();
    for (const Step& step : steps) {
        if (step.capability.empty()) {
            bytes += step.text;
            continue;
        }
        const std::string filled = Filled(step.capability, step.numbers);
        if (filled.empty()) return {Verdict::kWrong, "probe needs " + step.capability};
        bytes += filled;
    }
    bytes += "X";
    if (reference.empty()) reference = bytes;
    term_test::StartTerminal(kRows + 1, kCols, kKanjiUtf8);
    term_test::ClearSent();
    host_test::VtermScreen vt(kRows, kCols, true);
    term_test::Feed(bytes);
    vt.Feed(ForLibvterm(Prelude() + reference.substr(Prelude().size())));
    std::string why = vt.ChangedProperty();
    bool lost = !why.empty();
    if (lost) why += " not shown";
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const tty::Cell ours = pc::screen.At(r, c);
            const uint32_t held = ours.held && ours.held != tty::kHeldRightHalf
                                      ? tty::HeldCharacterOf(ours.held).base
                                      : 0;
            const uint32_t ourChar = held ? held : ours.ch;
            const VTermScreenCell theirs = vt.CellAt(r, c);
            const uint32_t theirChar = theirs.chars[0] ? theirs.chars[0] : ' ';
            const std::string at =
                " at row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
            if (ourChar != theirChar) return {Verdict::kWrong, "character" + at};
            int fg = PcColourOf(theirs.fg, true);
            int bg = PcColourOf(theirs.bg, false);
            if (fg < 0 || bg < 0) continue;  // one of the 256: the driver's own tests
            if (theirs.attrs.reverse) std::swap(fg, bg);
            const int blink = theirs.attrs.blink ? 0x80 : 0;
            const int attr = (theirs.attrs.bold ? fg | 8 : fg) | bg << 4 | blink;
            const bool concealed = concealing && ours.attr == (bg | bg << 4 | blink);
            if (ours.attr != attr && !concealed) return {Verdict::kWrong, "colours" + at};
            if (!lost && (theirs.attrs.underline || theirs.attrs.italic || theirs.attrs.strike)) {
                lost = true;
                why = "underline, italics or strike-out not shown";
            }
        }
    }
    if (pc::screen.cursorRow != vt.Cursor().row || pc::screen.cursorCol != vt.Cursor().col)
        return {Verdict::kWrong, "cursor"};
    if (((pc::screen.cursorShape & 0x2000) == 0) != vt.CursorVisible())
        return {Verdict::kWrong, "cursor visibility"};
    if (term_test::Sent() != vt.Answers()) return {Verdict::kWrong, "answer"};
    return {lost ? Verdict::kLost : Verdict::kRight, why};
}

// ---- the probes: how each capability is shown ----

// Capabilities whose effect libvterm does not show either: found lost without a look.
const std::map<std::string, std::string> kUnseen = {
    {"dim", "dim not shown"},          {"initc", "colour table fixed"},
    {"oc", "colour table fixed"},      {"flash", "visible bell not shown"},
    {"Cs", "cursor colour not shown"}, {"Cr", "cursor colour not shown"},
    {"Ms", "clipboard not set"},
};

// Strings that describe what the terminal sends rather than something to send, checked with
// the capability that asks for them, and the printer and status-line strings, which are
// checked for leaving the screen as it was.
const std::set<std::string> kCheckedWithOthers = {
    "u6", "u8", "xm", "PS", "PE", "fsl", "kmous",
};

// Flags and numbers that say nothing about what the screen shows, or only what the probes
// of the strings already cover.
const std::set<std::string> kNoBearing = {
    "OTbs", "OTpt", "AX",   "XT",    "G0", "NQ",  "eo",   "npc",   "xon",
    "mc5i", "km",   "ncv",  "pairs", "lm", "vt",  "cols", "lines", "colors",
    "it",   "U8",   "btns", "hs",    "Tc", "RGB", "ms",
};

// The steps that show a capability; empty when the probe cannot say (an unknown one).
std::vector<Step> ProbeOf(const std::string& name, const Entry& entry) {
    const auto has = [&](const char* other) { return entry.strings.count(other) > 0; };
    static const std::map<std::string, std::vector<Step>> kProbes = {
        {"cup", {Cap("cup", {4, 6})}},
        {"cub", {Cap("cub", {3})}},
        {"cud", {Cap("cud", {3})}},
        {"cuf", {Cap("cuf", {3})}},
        {"cuu", {Cap("cuu", {3})}},
        {"dch", {Cap("dch", {4})}},
        {"ich", {Cap("ich", {4})}},
        {"ech", {Cap("ech", {5})}},
        {"hpa", {Cap("hpa", {30})}},
        {"vpa", {Cap("vpa", {5})}},
        {"indn", {Cap("indn", {2})}},
        {"rin", {Cap("rin", {2})}},
        {"rep", {Cap("rep", {'a', 5})}},
        // Programs insert and delete lines from column 1.
        {"il1", {Cap("cr"), Cap("il1")}},
        {"il", {Cap("cr"), Cap("il", {3})}},
        {"dl1", {Cap("cr"), Cap("dl1")}},
        {"dl", {Cap("cr"), Cap("dl", {3})}},
        {"ind", {Text("\x1b[24;6H"), Cap("ind"), Cap("ind")}},
        {"ri", {Text("\x1b[1;6H"), Cap("ri")}},
        {"csr",
         {Cap("csr", {4, 14}), Text("\x1b[15;3H\n\n\x1b[5;3H\x1bM\x1b[9;3H\x1b[2L\x1b[r"),
          Text("\x1b[21;4H")}},
        {"ht", {Cap("cr"), Cap("ht"), Cap("ht")}},
        {"hts", {Text("\x1b[10;5H"), Cap("hts"), Cap("cr"), Text("\t")}},
        {"tbc", {Cap("tbc"), Text("\x1b[10;31H\x1bH\r\t")}},
        {"cbt", {Text("\x1b[10;40H"), Cap("cbt")}},
        {"sc",
         {Cap("sc"), Text("\x1b[3;3Hmoved\x1b"
                          "8")}},
        {"rc",
         {Text("\x1b"
               "7\x1b[3;3Hmoved"),
          Cap("rc")}},
        {"smam", {Text("\x1b[?7l"), Cap("smam"), Text("\x1b[10;78Habcd")}},
        {"rmam", {Cap("rmam"), Text("\x1b[10;78Habcd\x1b[?7h")}},
        {"cnorm", {Text("\x1b[?25l"), Cap("cnorm")}},
        {"smso", {Cap("smso"), Text("s")}},
        {"rmso", {Cap("smso"), Text("s"), Cap("rmso")}},
        {"smul", {Cap("smul"), Text("u")}},
        {"rmul", {Cap("smul"), Text("u"), Cap("rmul")}},
        {"sitm", {Cap("sitm"), Text("i")}},
        {"ritm", {Cap("sitm"), Text("i"), Cap("ritm")}},
        {"smxx", {Cap("smxx"), Text("x")}},
        {"rmxx", {Cap("smxx"), Text("x"), Cap("rmxx")}},
        {"sgr0", {Text("\x1b[1;5;7;31;44mb"), Cap("sgr0")}},
        {"op", {Text("\x1b[31;44mc"), Cap("op")}},
        {"smacs", {Cap("smacs")}},  // acsc shows the rest
        {"rmacs", {Cap("smacs"), Cap("rmacs"), Text("q")}},
        {"smcup", {Cap("smcup"), Text("alt")}},
        {"rmcup", {Cap("smcup"), Text("alt"), Cap("rmcup")}},
        {"smir", {Cap("smir"), Text("ins")}},
        {"rmir", {Cap("smir"), Cap("rmir"), Text("ab")}},
        {"rmkx", {Cap("rmkx")}},
        {"smpch", {Cap("smpch"), Text("\x1b[0m")}},
        {"rmpch", {Cap("rmpch")}},
        {"E0", {Cap("E0")}},
        {"S0", {Cap("S0", {'0'}), Text("q")}},
        {"Ss", {Cap("Ss", {4})}},
        {"Se", {Cap("Se")}},
        {"XM", {Cap("XM", {1})}},
        {"Smulx", {Cap("Smulx", {3}), Text("u")}},
        {"u7", {Text("\x1b[3;7H"), Cap("u7")}},
        {"smglp", {Cap("smglp", {10}), Text("\x1b[10;78Habcdef")}},
        {"smgrp", {Cap("smgrp", {70}), Text("\x1b[10;68Habcdef")}},
        {"smglr", {Cap("smglr", {10, 70}), Text("\x1b[10;68Habcdef")}},
        {"mgc", {Text("\x1b[?69h\x1b[10;70s"), Cap("mgc"), Text("\x1b[10;68Habcdef")}},
        {"tsl", {Cap("tsl", {0}), Text("a title"), Cap("fsl")}},
        {"TS", {Cap("TS", {0}), Text("a title\x07")}},
        {"dsl", {Cap("dsl")}},
    };
    if (name == "tsl" && !has("fsl")) return {Cap("tsl", {0}), Text("a title\x07")};
    if (name == "setaf" || name == "setab" || name == "setf" || name == "setb") {
        std::vector<Step> steps;
        const int colours =
            std::min(entry.numbers.count("colors") ? entry.numbers.at("colors") : 8, 16);
        for (long c = 0; c < colours; ++c)
            steps.push_back(Cap(name, {c})), steps.push_back(Text("c"));
        return steps;
    }
    if (name == "sgr") {  // each attribute on its own, then all those the PC can show
        std::vector<Step> steps;
        for (int p = 0; p < 9; ++p) {
            std::vector<long> params(9, 0);
            params[static_cast<size_t>(p)] = 1;
            steps.push_back(Cap("sgr", params));
            steps.push_back(Text("q"));
        }
        steps.push_back(Cap("sgr", {0, 0, 1, 0, 1, 1, 0, 0, 0}));
        steps.push_back(Text("a"));
        return steps;
    }
    if (name == "invis") return {Cap("invis"), Text("i")};
    if (const auto found = kProbes.find(name); found != kProbes.end()) return found->second;
    // One without parameters whose effect is on the screen, or none.
    const std::string& value = entry.strings.at(name);
    if (value.find("%p") == std::string::npos) return {Cap(name)};
    return {};
}

// The DEC graphics that acsc maps: on libvterm sent as the VT100 characters, here as the
// entry's own, between smacs and rmacs (or in the alternate set where there are none).
Finding CompareLineDrawing(const Entry& entry) {
    const std::string& acsc = entry.strings.at("acsc");
    std::string ours, theirs;
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        if (acsc[i] == 'y' || acsc[i] == 'z') continue;  // libvterm draws them slanted
        theirs += acsc[i];
        ours += acsc[i + 1];
    }
    const std::string start = Filled("smacs", std::vector<long>{});
    const std::string end = Filled("rmacs", std::vector<long>{});
    const std::string reference = Prelude() + "\x1b(0" + theirs + "\x1b(BX";
    if (start.empty() || end.empty()) return {Verdict::kWrong, "no smacs or rmacs"};
    // Programs send enacs first, where there is one (ncurses at its start).
    std::vector<Step> steps = {Cap("smacs"), Text(ours), Cap("rmacs")};
    if (entry.strings.count("enacs")) steps.insert(steps.begin(), Cap("enacs"));
    return Compare(steps, reference);
}

// Flags that change what programs send: shown by probes of their own.
Finding CompareFlag(const std::string& flag) {
    if (flag == "am") return Compare({Text("\x1b[10;79Hab")});
    if (flag == "xenl") return Compare({Text("\x1b[10;79Hab\r")});
    if (flag == "msgr") return Compare({Text("\x1b[7m\x1b[3;3Hs\x1b[A")});
    if (flag == "bce") return Compare({Text("\x1b[44m\x1b[K\x1b[3;3H\x1b[J\x1b[0m")});
    if (flag == "mir") return Compare({Cap("smir"), Text("\x1b[3;3Hi"), Cap("rmir")});
    if (flag == "bw") {  // cub1 at the first column goes to the end of the row above
        term_test::StartTerminal(kRows + 1, kCols, kKanjiUtf8);
        term_test::Feed(Prelude() + "\x1b[10;1H" + Filled("cub1", std::vector<long>{}));
        return pc::screen.cursorRow == 8 && pc::screen.cursorCol == kCols - 1
                   ? Finding{Verdict::kRight, ""}
                   : Finding{Verdict::kWrong, "cub1 stays in the first column"};
    }
    if (flag == "ccc") return {Verdict::kLost, "colour table fixed"};
    return {Verdict::kWrong, "no probe"};
}

// ---- keys ----

struct Key {
    const char* capability;
    uint16_t bios;
};

// The keys the VT220 map sends, by the terminfo name of each.
constexpr Key kKeys[] = {
    {"kcuu1", 0x48E0}, {"kcud1", 0x50E0}, {"kcuf1", 0x4DE0}, {"kcub1", 0x4BE0}, {"khome", 0x47E0},
    {"kend", 0x4FE0},  {"kpp", 0x49E0},   {"knp", 0x51E0},   {"kich1", 0x52E0}, {"kdch1", 0x53E0},
    {"kbs", 0x0E08},   {"kcbt", 0x0F00},  {"kf1", 0x3B00},   {"kf2", 0x3C00},   {"kf3", 0x3D00},
    {"kf4", 0x3E00},   {"kf5", 0x3F00},   {"kf6", 0x4000},   {"kf7", 0x4100},   {"kf8", 0x4200},
    {"kf9", 0x4300},   {"kf10", 0x4400},  {"kf11", 0x8500},  {"kf12", 0x8600},
};

std::string SentFor(uint16_t key) {
    uint8_t buffer[kKeyBufferSize];
    pc::PushKey(key);
    const int16_t count = TranslateKeys(buffer, kKeyLimit);
    return std::string(reinterpret_cast<const char*>(buffer), count > 0 ? count : 0);
}

// Each key after smkx, as full-screen programs have it: what the entry calls it, and whether
// another key of the entry has its bytes.
std::map<std::string, Finding> CompareKeys(const Entry& entry) {
    static const uint16_t keyMap = kKeyMapVt220;
    term_test::StartTerminal(kRows + 1, kCols, kKanjiUtf8);
    localState.Reset();
    localLink.keyMap = &keyMap;
    if (entry.strings.count("smkx")) term_test::Feed(Filled("smkx", std::vector<long>{}));
    std::map<std::string, Finding> findings;
    for (const Key& key : kKeys) {
        const std::string sent = SentFor(key.bios);
        const auto named = entry.strings.find(key.capability);
        Finding finding{Verdict::kRight, ""};
        if (named == entry.strings.end()) {
            finding = {Verdict::kWrong, "not named"};
        } else if (Filled(key.capability, std::vector<long>{}) != sent) {
            finding = {Verdict::kWrong, "named otherwise"};
        }
        for (const auto& [other, value] : entry.strings)
            if (other != key.capability && other[0] == 'k' && value == sent)
                finding = {Verdict::kWrong, "taken for " + other};
        findings[key.capability] = finding;
    }
    localLink.Reset();
    return findings;
}

// ---- the measurement of one entry ----

std::map<std::string, Finding> Measure(const Entry& entry) {
    std::map<std::string, Finding> findings = CompareKeys(entry);
    std::set<std::string> mivoKeys;
    for (const Key& key : kKeys) mivoKeys.insert(key.capability);
    for (const auto& [name, value] : entry.strings) {
        if (mivoKeys.count(name) || kCheckedWithOthers.count(name)) continue;
        if (name[0] == 'k') continue;  // a key the map never sends: programs never see it
        if (const auto unseen = kUnseen.find(name); unseen != kUnseen.end()) {
            findings[name] = {Verdict::kLost, unseen->second};
        } else if (name == "acsc") {
            findings[name] = CompareLineDrawing(entry);
        } else if (const std::vector<Step> steps = ProbeOf(name, entry); !steps.empty()) {
            findings[name] = Compare(steps, "", name == "invis" || name == "sgr");
        } else {
            findings[name] = {Verdict::kWrong, "no probe"};
        }
    }
    for (const std::string& flag : entry.flags) {
        // Moves in insert mode matter only where there is one to enter.
        if (kNoBearing.count(flag) || (flag == "mir" && !entry.strings.count("smir"))) continue;
        findings[flag] = CompareFlag(flag);
    }
    if (std::find(entry.flags.begin(), entry.flags.end(), "xenl") == entry.flags.end())
        findings["xenl"] = {Verdict::kWrong, "absent: Mivo defers the wrap at the last column"};
    return findings;
}

std::string Summary(const std::map<std::string, Finding>& findings, Verdict verdict) {
    std::string text;
    for (const auto& [name, finding] : findings) {
        if (finding.verdict != verdict) continue;
        if (!text.empty()) text += ", ";
        text += name;
        if (!finding.why.empty()) text += " (" + finding.why + ")";
    }
    return text.empty() ? "-" : text;
}

// How wrong an entry is: the capabilities shown wrong and the keys named wrong, each a thing
// that breaks.
std::pair<int, int> Wrongs(const std::map<std::string, Finding>& findings) {
    std::pair<int, int> wrongs{0, 0};
    for (const auto& [name, finding] : findings) {
        if (finding.verdict != Verdict::kWrong) continue;
        const std::string& capability = name;
        ++(std::any_of(std::begin(kKeys), std::end(kKeys),
                       [&](const Key& key) { return capability == key.capability; })
               ? wrongs.second
               : wrongs.first);
    }
    return wrongs;
}

// ---- the tests ----

TEST(StockEntries, MivosOwnEntryShowsEveryCapabilityRight) {
    Entry entry;
    ASSERT_TRUE(terminfo_test::LoadEntry(MIVO_TERMINFO_DIR, "mivo-16color", entry));
    const auto findings = Measure(entry);
    EXPECT_EQ(Summary(findings, Verdict::kWrong), "-");
    EXPECT_EQ(Summary(findings, Verdict::kLost), "-");
}

TEST(StockEntries, TheFallbackShowsEveryCapabilityRight) {
    Entry entry;
    ASSERT_TRUE(terminfo_test::LoadEntry(nullptr, kFallback, entry));
    EXPECT_EQ(Summary(Measure(entry), Verdict::kWrong), "-");
}

// Every candidate measured and printed; the fallback is among those with the fewest
// capabilities and keys wrong, and of those the fewest capabilities shown wrong.
TEST(StockEntries, TheFallbackIsTheCandidateLeastWrong) {
    std::map<std::pair<int, int>, std::vector<std::string>> byWrongs;  // (all, shown)
    for (const char* name : kCandidates) {
        SCOPED_TRACE(name);
        Entry entry;
        ASSERT_TRUE(terminfo_test::LoadEntry(nullptr, name, entry)) << name << " not installed";
        const auto findings = Measure(entry);
        const auto wrongs = Wrongs(findings);
        byWrongs[{wrongs.first + wrongs.second, wrongs.first}].push_back(name);
        std::printf("%-15s %2d shown wrong, %2d keys wrong\n  wrong %s\n  lost  %s\n", name,
                    wrongs.first, wrongs.second, Summary(findings, Verdict::kWrong).c_str(),
                    Summary(findings, Verdict::kLost).c_str());
    }
    ASSERT_FALSE(byWrongs.empty());
    const std::vector<std::string>& least = byWrongs.begin()->second;
    EXPECT_NE(std::find(least.begin(), least.end(), kFallback), least.end())
        << "least wrong: " << testing::PrintToString(least);
}

}  // namespace
