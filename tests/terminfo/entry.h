// A compiled terminfo entry as programs see it, read through ncurses (kept to a file of its own:
// term.h defines a macro for every capability name).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace terminfo_test {

// Every capability an entry sets, standard and extended: flags by name, numbers and strings by
// name with their values.
struct Entry {
    std::vector<std::string> flags;
    std::map<std::string, int> numbers;
    std::map<std::string, std::string> strings;
};

// Loads the entry name from directory (nullptr: the system's terminfo, as a host's programs
// find it); false when there is none.
bool LoadEntry(const char* directory, const char* name, Entry& entry);

// A string capability as a program sends it: its numeric or string parameters filled in and
// its padding left out.
std::string Filled(const std::string& capability, const std::vector<long>& numbers);
std::string Filled(const std::string& capability, const std::vector<std::string>& texts);

}  // namespace terminfo_test
