// The compiled mivo terminfo entry, read through ncurses (kept to its own file: term.h defines
// a macro for every capability name).
#pragma once

#include <initializer_list>
#include <string>

namespace term_test {

// Loads the entry from the directory once; false when it cannot be found.
bool LoadTerminfo(const char* directory, const char* name);
// The capability with its parameters filled in; empty when the entry lacks it.
std::string TerminfoString(const char* capability, std::initializer_list<long> params = {});
int TerminfoNumber(const char* capability);
bool TerminfoFlag(const char* capability);

}  // namespace term_test
