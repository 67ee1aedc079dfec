#include "term/terminal_state.h"

TermState termState = {.AutoWrap = 1};

void TermState::Reset() {
    *this = TermState{.AutoWrap = 1};
}
