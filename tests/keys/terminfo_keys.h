// The key capabilities of a compiled terminfo entry, read through ncurses (kept to a file of
// its own: term.h defines a macro for every capability name).
#pragma once

#include <string>

namespace keys_test {

// Loads the entry name from directory; false when it cannot be found.
bool LoadEntry(const char* directory, const char* name);
// The string capability of the entry loaded last; empty when the entry lacks it.
std::string Capability(const char* name);
// The same with its one parameter filled in (tiparm).
std::string Capability(const char* name, int parameter);

}  // namespace keys_test
