// Control-sequence actions: what the escape and control sequences collected by the output
// interpreter do. Sequences the ANSI driver understands (ED, EL, HVP, SGR) are handed to it
// as numbers; the rest is carried out here with the video BIOS.
#pragma once

#include <cstdint>
#include <string_view>

#include "term/console.h"
#include "term/csi_collector.h"

// Carries out an OSC string, the text between ESC ] and its end.
void OscDispatch(std::string_view text);
// Carries out a collected CSI; text is the same sequence after its ESC ('[', the parameter
// bytes and the final byte), for where console bytes are copied.
void CsiDispatch(const CsiSequence& sequence, std::string_view text);
// A collected designation ('$' or '(' first, then its bytes and a zero): the new receive-side
// JIS shift state, or jisShiftIn unchanged when the designation does not switch it.
uint16_t KanjiDesignation(const char* seq, uint16_t jisShiftIn);
// Whether G0 (a designation as above) or G1 (')' first) holds the DEC special graphics after
// the designation: ESC ( 0 and ESC ) 0 designate them, ASCII, JIS Roman and (for G0) JIS X 0208
// replace them; lineDrawing unchanged for any other set.
uint8_t G0LineDrawing(const char* seq, uint8_t lineDrawing);
uint8_t G1LineDrawing(const char* seq, uint8_t lineDrawing);

// The two-byte escapes.
void CursorSave();          // ESC 7
void CursorRestore();       // ESC 8
void CursorIndex();         // ESC D
void CursorNextLine();      // ESC E, and the deferred wrap
void TabSetAtCursor();      // ESC H
void CursorReverseIndex();  // ESC M
void KeypadApplication();   // ESC =
void KeypadNumeric();       // ESC >
void FullReset();           // ESC c
// Makes room for one character at the cursor in insert mode: the cells from the cursor to the
// end of its row move right by one, the last one dropped.
void InsertBlankCell();
// TabStops, columns of them: a stop at every eighth column from column 9 on.
void TabStopsDefault(int columns);
// Shows the normal screen again, with its own cursor, if the host's alternate screen is shown.
void LeaveAlternateScreen();
