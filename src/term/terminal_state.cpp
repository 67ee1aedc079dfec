/*
 * Defines the terminal's shared state record.
 */
#include "term/terminal_state.h"

TermState termState;

// Nulls TabStops without freeing its array.
void TermState::Reset() {
    *this = TermState{};
}
