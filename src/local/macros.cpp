#include "local/keyboard.h"

// The Alt+letter bindings of mivo.cfg are looked up here once the macro reader is in place.
// Until then every extended key outside the key table is unbound: it sends nothing and the
// session goes on.
int RunMacroKey(uint8_t, uint8_t*&, int&) {
    return 0;
}
