#include "tests/keys/terminfo_keys.h"

#include <curses.h>
#include <stdlib.h>
#include <term.h>

namespace keys_test {

bool LoadEntry(const char* directory, const char* name) {
    setenv("TERMINFO", directory, 1);
    if (cur_term) del_curterm(cur_term);
    int status = 0;
    return setupterm(name, -1, &status) == OK && status == 1;
}

std::string Capability(const char* name) {
    const char* text = tigetstr(name);
    // tigetstr returns null for an absent capability and -1 for a name that is no string
    // capability.
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) return "";
    return text;
}

std::string Capability(const char* name, int parameter) {
    const std::string text = Capability(name);
    if (text.empty()) return "";
    const char* filled = tiparm(text.c_str(), parameter);
    return filled ? filled : "";
}

}  // namespace keys_test
