#include "tests/terminfo/entry.h"

#include <curses.h>
#include <stdlib.h>
#include <term.h>

namespace terminfo_test {

namespace {

bool Present(const char* text) {
    return text != nullptr && text != reinterpret_cast<const char*>(-1);
}

std::string padded;

int Collect(int c) {
    padded += static_cast<char>(c);
    return c;
}

// What tputs sends of text: padding ($<...>) taken out, since the line speed is unknown.
std::string WithoutPadding(const char* text) {
    padded.clear();
    if (text) tputs(text, 1, Collect);
    return padded;
}

}  // namespace

bool LoadEntry(const char* directory, const char* name, Entry& entry) {
    if (directory) {
        setenv("TERMINFO", directory, 1);
    } else {
        unsetenv("TERMINFO");
    }
    unsetenv("TERMINFO_DIRS");
    if (cur_term) del_curterm(cur_term);
    int status = 0;
    if (setupterm(name, -1, &status) != OK || status != 1) return false;
    const TERMTYPE& type = cur_term->type;
    const int standardFlags = type.num_Booleans - type.ext_Booleans;
    const int standardNumbers = type.num_Numbers - type.ext_Numbers;
    const int standardStrings = type.num_Strings - type.ext_Strings;
    // Extended names follow in ext_Names: the flags', then the numbers', then the strings'.
    const auto nameOf = [&](int index, int standard, const char* const* names, int before) {
        return index < standard ? std::string(names[index])
                                : std::string(type.ext_Names[before + index - standard]);
    };
    entry = Entry{};
    for (int i = 0; i < type.num_Booleans; ++i)
        if (type.Booleans[i] > 0) entry.flags.push_back(nameOf(i, standardFlags, boolnames, 0));
    for (int i = 0; i < type.num_Numbers; ++i)
        if (type.Numbers[i] >= 0)
            entry.numbers[nameOf(i, standardNumbers, numnames, type.ext_Booleans)] =
                type.Numbers[i];
    for (int i = 0; i < type.num_Strings; ++i)
        if (Present(type.Strings[i]))
            entry.strings[nameOf(i, standardStrings, strnames,
                                 type.ext_Booleans + type.ext_Numbers)] = type.Strings[i];
    return true;
}

std::string Filled(const std::string& capability, const std::vector<long>& numbers) {
    const char* text = tigetstr(capability.c_str());
    if (!Present(text)) return "";
    if (numbers.empty()) return WithoutPadding(text);
    long p[9] = {};
    for (size_t i = 0; i < numbers.size() && i < 9; ++i) p[i] = numbers[i];
    return WithoutPadding(tparm(text, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]));
}

std::string Filled(const std::string& capability, const std::vector<std::string>& texts) {
    const char* text = tigetstr(capability.c_str());
    if (!Present(text)) return "";
    const char* first = texts.size() > 0 ? texts[0].c_str() : "";
    const char* second = texts.size() > 1 ? texts[1].c_str() : "";
    return WithoutPadding(tiparm(text, first, second));
}

}  // namespace terminfo_test
