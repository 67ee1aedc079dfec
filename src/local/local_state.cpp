/*
 * Holds the local layer's single shared record; resetting assigns a value-initialized one.
 */
#include "local/local_state.h"

LocalState localState;

void LocalState::Reset() {
    *this = LocalState{};
}
