// The terminal layer's state, in one record: the modes and scroll region the host's control
// sequences change, the output interpreter's state, and the console as start-up found it.
#pragma once

#include <cstdint>

#include "kanji/codec.h"
#include "kanji/sjis.h"
#include "term/console.h"
#include "term/csi_collector.h"

struct SavedCursorRecord {
    CursorPos pos;
    uint8_t attribute;
    uint16_t autoWrap;
    uint16_t originMode;
    uint16_t valid;
};

constexpr int kSeqBufferSize = 130;      // introducer, up to 127 parameter bytes, final, zero
constexpr int kControlStringSize = 256;  // the most of an OSC string's text that is kept

struct TermState {
    // One byte per screen column (index 0 is column 1); 1 marks a stop. Start-up owns it;
    // null outside a session.
    uint8_t* TabStops;
    ScreenWindow ScrollRegion;  // left column always 1, right column Columns
    uint16_t AutoWrap = 1;      // 1: deferred wrap at the last column
    uint16_t OriginMode;        // 1: absolute addressing relative to ScrollRegion
    uint16_t AppCursorKeys;     // 1: the cursor keys send ESC O x
    uint16_t AppKeypad;         // 1: the keypad sends ESC O x (ESC =; ESC > ends it)
    uint16_t BracketedPaste;    // 1: a paste reaches the host framed (CSI ? 2004 h)
    uint16_t MouseTracking;     // the host's mouse mode: 0 (none), 9, 1000, 1002 or 1003
    uint16_t MouseSgr;          // 1: mouse reports in the SGR form (CSI ? 1006 h)
    uint16_t InsertMode;        // 1: text moves the rest of its row right (CSI 4 h)
    uint16_t Echoing;           // 1: the bytes are the client's own (TermEchoBytes): no answers
    // The shape CSI ? 25 h shows the cursor in: the block, or the underline DECSCUSR may choose.
    uint16_t ShownCursorShape = kCursorShown;
    SavedCursorRecord SavedCursor;  // ESC 7 and CSI s, of the screen shown
    // The other screen's: the normal one's while the alternate is shown, and the other way round.
    SavedCursorRecord HiddenSavedCursor;

    // The output interpreter.
    uint16_t EscPending;  // the last byte was ESC
    uint16_t SeqActive;   // a sequence is being collected (its introducer in SeqBuffer[0])
    // The bytes of a sequence other than a CSI; a CSI's go to Csi, which parses them.
    char SeqBuffer[kSeqBufferSize];
    uint8_t SeqIndex;  // write index into SeqBuffer
    CsiCollector Csi;
    // A control string's text while it is collected (an OSC's; the others' is not kept), cut
    // at kControlStringSize bytes, and the string's last byte (UTF-8's ST is C2 9C).
    char ControlString[kControlStringSize];
    uint16_t ControlStringLength;
    uint8_t ControlStringLast;
    // The Kanji code's receive state: JisShiftIn (ESC $ B seen), PendingLead (a character
    // begun).
    kanji::ReceiveState KanjiReceive;
    // The VT100 character sets: G0 and G1 hold the DEC special graphics (ESC ( 0, ESC ) 0),
    // and SO puts G1 in use until SI.
    uint8_t G0LineDrawing;
    uint8_t G1LineDrawing;
    uint8_t ShiftOut;
    uint16_t WrapPending;  // a byte went into the last column; the wrap waits for the next
    // The last character written that REP (CSI n b) repeats: a single Shift-JIS byte (held 0),
    // or a character held whole in held cells (1 or 2); none (value 0) after a double-byte
    // character.
    struct {
        uint32_t value;
        uint8_t held;
    } LastGraphic;
    // Whether the next byte written is the trail of a double-byte character, for the wrap.
    kanji::SjisPosition WritePosition;
    // The last cell the last character went into (row 0: none since a control byte), for a
    // combining mark that follows.
    CursorPos WrittenAt;

    // What the console held at start-up, put back at exit.
    ConsoleState consoleState;

    // A leave key was read or taken: the session is to end (LeaveRequested, console.h).
    uint16_t LeaveRequested;

    // As at program start: AutoWrap on, everything else 0, no TabStops.
    void Reset();
};

extern TermState termState;
