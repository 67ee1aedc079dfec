/*
 * Reads terminal capabilities through ncurses, which keeps the current entry in global state, so
 * LoadTerminfo must succeed before the other functions are called.
 */
#include "tests/term/terminfo_caps.h"

#include <curses.h>
#include <stdlib.h>
#include <term.h>

namespace term_test {

bool LoadTerminfo(const char* directory, const char* name) {
    // The first call decides: later calls return its result and ignore their arguments.
    static const bool loaded = [&] {
        setenv("TERMINFO", directory, 1);
        int status = 0;
        return setupterm(name, -1, &status) == OK && status == 1;
    }();
    return loaded;
}

std::string TerminfoString(const char* capability, std::initializer_list<long> params) {
    const char* text = tigetstr(capability);
    // tigetstr gives null for an absent capability and -1 for a name that is no string capability.
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) return "";
    long p[9] = {};
    int i = 0;
    for (long value : params) p[i++] = value;
    // Without parameters the text is returned as stored, not run through tparm.
    if (params.size() == 0) return text;
    const char* filled = tparm(text, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    return filled ? filled : "";
}

int TerminfoNumber(const char* capability) {
    return tigetnum(capability);
}

bool TerminfoFlag(const char* capability) {
    return tigetflag(capability) > 0;
}

}  // namespace term_test
