// The host's mouse modes (xterm's CSI ? 9, 1000, 1002, 1003 and 1006 h / l), mirrored to the
// user's terminal, and the reports the host gets of the user's mouse.
#pragma once

#include <cstdint>
#include <string>

#include "term/csi_collector.h"

// A private mode sequence's numbers (after the '?'), set or reset: every number that is a
// mouse mode counts, wherever it stands in the list, as xterm takes them (ncurses sends
// CSI ? 1006 ; 1000 h). A tracking mode set replaces the last; any tracking mode reset ends
// tracking; 1006 reset ends the SGR form only.
void SetMouseModes(const CsiSequence& sequence, bool set);
// At a full reset: no tracking, the old form.
void ResetMouseModes();
// The bytes the host gets for a mouse event (a kMouseKey's scalar, with the screen's row and
// column), in its form, by its mode; empty when the mode does not report the event, or the row
// is not on the terminal area.
std::string MouseReportForHost(uint32_t packedEvent);
