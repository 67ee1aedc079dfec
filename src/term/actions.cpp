#include "term/actions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "term/console.h"
#include "term/interpreter.h"
#include "term/mouse.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "term/window_title.h"

namespace {

int LastRow() {
    return *termLink.lastRow;
}
int Columns() {
    return *termLink.columns;
}

CursorPos At(int row, int column) {
    return CursorPos{static_cast<uint8_t>(row), static_cast<uint8_t>(column)};
}

constexpr int kTabStopInterval = 8;

int CountOrOne(int n) {
    return n > 0 ? n : 1;
}

// Row and column from 1; with OriginMode the row counts from the top of ScrollRegion. The
// result always lies on the terminal area (row 1 on a one-row screen, where LastRow is 0).
void CursorMoveTo(int r, int c) {
    r = std::max(r, 1);
    c = std::max(c, 1);
    if (termState.OriginMode == 1) {
        const int height = termState.ScrollRegion.bottom - termState.ScrollRegion.top + 1;
        const int width = termState.ScrollRegion.right - termState.ScrollRegion.left + 1;
        c = std::min(c, width);
        r = std::min(r, height) + termState.ScrollRegion.top - 1;
    }
    c = std::max(std::min(c, Columns()), 1);
    r = std::max(std::min(r, LastRow()), 1);
    VideoSetCursor(At(r, c));
}

void CursorHome() {
    CursorMoveTo(1, 1);
}

// CUU, CUD, CUF, CUB: bounded by ScrollRegion, also with a cursor that starts outside it.
void CursorUp(int n) {
    const CursorPos pos = VideoGetCursor();
    VideoSetCursor(
        At(std::max(pos.row - n, static_cast<int>(termState.ScrollRegion.top)), pos.column));
}
void CursorDown(int n) {
    const CursorPos pos = VideoGetCursor();
    VideoSetCursor(
        At(std::min(pos.row + n, static_cast<int>(termState.ScrollRegion.bottom)), pos.column));
}
void CursorForward(int n) {
    const CursorPos pos = VideoGetCursor();
    VideoSetCursor(
        At(pos.row, std::min(pos.column + n, static_cast<int>(termState.ScrollRegion.right))));
}
void CursorBackward(int n) {
    const CursorPos pos = VideoGetCursor();
    VideoSetCursor(
        At(pos.row, std::max(pos.column - n, static_cast<int>(termState.ScrollRegion.left))));
}

// IL and DL act on the part of the region from the cursor row down. The count is held to that
// part's height, so a count of 256 or more blanks it instead of reaching the BIOS as its low
// 8 bits.
void ScrollFromCursor(int n, void (*scroll)(ScreenWindow, int)) {
    const CursorPos pos = VideoGetCursor();
    if (!InWindow(termState.ScrollRegion, pos)) return;
    ScreenWindow window = termState.ScrollRegion;
    window.top = pos.row;
    scroll(window, std::min(n, window.bottom - window.top + 1));
    VideoSetCursor(At(pos.row, 1));
}
void InsertLines(int n) {
    ScrollFromCursor(n, VideoScrollDown);
}
void DeleteLines(int n) {
    ScrollFromCursor(n, VideoScrollUp);
}

// Moves the cells from the cursor to the end of its row n columns right (insert) or left, one
// by one, filling what opens with the fill byte in the attribute under the cursor.
void MoveRowCells(int n, bool insert, uint8_t fill) {
    const CursorPos pos = VideoGetCursor();
    const uint8_t attribute = VideoReadAttr();
    const int first = pos.column;
    const int last = Columns();
    auto moveCell = [&](int to, int from) {
        if (from < first || from > last) {
            VideoSetCursor(At(pos.row, to));
            VideoWriteCell(fill, attribute);
            return;
        }
        VideoSetCursor(At(pos.row, from));
        const tty::Cell cell = VideoReadWholeCell();
        VideoSetCursor(At(pos.row, to));
        VideoWriteWholeCell(cell);
    };
    if (insert) {
        for (int i = last; i >= first; --i) moveCell(i, i - n);
    } else {
        for (int i = first; i <= last; ++i) moveCell(i, i + n);
    }
    VideoMendRow(pos.row);
    VideoSetCursor(pos);
}

// ICH and DCH hide the cursor while they move the cells, and show it afterwards.
void ShiftCells(int n, bool insert, uint8_t fill) {
    VideoSetCursorShape(kCursorHidden);
    MoveRowCells(n, insert, fill);
    VideoSetCursorShape(termState.ShownCursorShape);
}
void InsertChars(uint8_t fill, int n) {
    ShiftCells(n, true, fill);
}
void DeleteChars(int n) {
    ShiftCells(n, false, ' ');
}

// ECH: n cells from the cursor on blanked in the driver's colours, as EL blanks; the cursor
// stays.
void EraseChars(int n) {
    const CursorPos pos = VideoGetCursor();
    const uint8_t attribute = AnsiAttribute();
    const int last = std::min(Columns(), pos.column + n - 1);
    for (int c = pos.column; c <= last; ++c) {
        VideoSetCursor(At(pos.row, c));
        VideoWriteCell(' ', attribute);
    }
    VideoSetCursor(pos);
}

// CHA and HPA: the column on the cursor's row, held to the screen.
void CursorToColumn(int c) {
    VideoSetCursor(At(VideoGetCursor().row, std::clamp(c, 1, Columns())));
}

// VPA: the row as CUP counts it (from the region's top with OriginMode), in the same column.
void CursorToRow(int r) {
    CursorMoveTo(r, VideoGetCursor().column);
}

// SU and SD: the scroll region's rows move up or down n lines; the cursor stays.
void ScrollRegionBy(int n, void (*scroll)(ScreenWindow, int)) {
    const ScreenWindow region = termState.ScrollRegion;
    scroll(region, std::min(n, region.bottom - region.top + 1));
}

// CBT: back n tab stops; column 1 when no stop is left of the cursor.
void TabBackward(int n) {
    const CursorPos pos = VideoGetCursor();
    int c = std::min<int>(pos.column, Columns());
    for (; n > 0 && c > 1; --n) {
        do {
            --c;
        } while (c > 1 && !(termState.TabStops && termState.TabStops[c - 1] == 1));
    }
    VideoSetCursor(At(pos.row, c));
}

void TabClear(int selector) {
    if (!termState.TabStops) return;
    if (selector == 0) {
        const int c = VideoGetCursor().column;
        if (c <= Columns()) termState.TabStops[c - 1] = 0;
    } else if (selector == 3) {
        std::memset(termState.TabStops, 0, Columns());
    }
}

// An answer to the host's request; none to a request in the client's own echoed bytes.
void Answer(const char* text) {
    if (!termState.Echoing) termLink.sendText(text);
}

// DA, asked with CSI c or CSI 0 c: a VT100 with advanced video; with the marker '>', a VT100
// of firmware version 10. Always the same fixed answer, never one the host chose.
void DeviceAttributes(bool secondary, int selector) {
    if (selector != 0) return;
    Answer(secondary ? "\x1b[>0;10;0c" : "\x1b[?1;2c");
}

void StatusReport(int selector) {
    if (selector == 5) {
        Answer("\x1b[0n");
    } else if (selector == 6) {
        const CursorPos pos = VideoGetCursor();
        char answer[16];
        std::snprintf(answer, sizeof answer, "\x1b[%d;%dR", pos.row, pos.column);
        Answer(answer);
    }
}

// DECSTBM. A bottom of 0 (missing) means LastRow, as on a VT100; a bottom above the top is
// refused like a top below LastRow, so ScrollRegion is always a band of rows on the screen.
// Without a ';' the whole screen is the region.
void SetScrollRegion(int top, bool hasBottom, int bottom) {
    termState.ScrollRegion.left = 1;
    termState.ScrollRegion.right = static_cast<uint8_t>(Columns());
    if (top <= 0 || !hasBottom) {
        termState.ScrollRegion = ScreenWindowFull();
    } else {
        if (top > LastRow()) return;
        bottom = std::min(bottom, LastRow());
        if (bottom == 0) bottom = LastRow();
        if (bottom < top) return;
        termState.ScrollRegion.top = static_cast<uint8_t>(top);
        termState.ScrollRegion.bottom = static_cast<uint8_t>(bottom);
    }
    CursorHome();
}

// The host's alternate screen is display page 1. Each screen has its own saved cursor; the
// cursor keeps its place across the host's switches, as on xterm, and comes back to where it
// was on the normal screen when a reset or the session's end leaves the alternate one.
constexpr uint8_t kNormalPage = 0;
constexpr uint8_t kAlternatePage = 1;

void ShowPage(uint8_t page, bool cursorKeepsItsPlace) {
    if (VideoActivePage() == page) return;
    const CursorPos pos = VideoGetCursor();
    VideoSelectPage(page);
    if (cursorKeepsItsPlace) VideoSetCursor(pos);
    std::swap(termState.SavedCursor, termState.HiddenSavedCursor);
}

void ClearTerminalArea() {
    VideoClearWindow(
        ScreenWindow{1, 1, static_cast<uint8_t>(Columns()), static_cast<uint8_t>(LastRow())});
}

// CSI ? 47, ? 1047 and ? 1049 h / l, as xterm does them: 47 only switches, 1047 clears the
// alternate screen as it leaves it, 1049 saves the cursor, switches and clears, and on leave
// restores the cursor.
void SwitchScreen(int mode, bool alternate) {
    if (alternate) {
        if (mode == 1049) CursorSave();
        ShowPage(kAlternatePage, true);
        if (mode == 1049) ClearTerminalArea();
        return;
    }
    if (mode == 1047 && VideoActivePage() == kAlternatePage) ClearTerminalArea();
    ShowPage(kNormalPage, true);
    if (mode == 1049) CursorRestore();
}

void SetPrivateMode(int mode, bool set) {
    switch (mode) {
        case 1:
            termState.AppCursorKeys = set;
            break;
        case 6:
            termState.OriginMode = set;
            break;
        case 7:
            termState.AutoWrap = set;
            break;
        case 25:
            VideoSetCursorShape(set ? termState.ShownCursorShape : kCursorHidden);
            break;
        case 47:
        case 1047:
        case 1049:
            SwitchScreen(mode, set);
            break;
        case 2004:
            termState.BracketedPaste = set;
            break;
        default:
            break;
    }
}

// CSI ? n ; n ... h / l: every number in the list counts, in its order, as xterm takes them
// (xterm's entry shows the cursor with CSI ? 12 ; 25 h); a part that is not a number is passed
// over.
void SetPrivateModes(const CsiSequence& s, bool set) {
    for (int i = 0; i < s.count; ++i) {
        if (s.irregularParams & (1u << i)) continue;
        SetPrivateMode(s.params[i], set);
        SetMouseMode(s.params[i], set);
    }
}

// CSI n h / l: insert mode (4) alone; only the first number counts.
void SetMode(int mode, bool set) {
    if (mode == 4) termState.InsertMode = set;
}

// DECSCUSR: the PC has the block (styles 0 to 2) and the underline (3 and 4); the bar (5, 6)
// is drawn as the underline. A hidden cursor stays hidden in its new shape.
void SetCursorStyle(int style) {
    if (style > 6) return;
    termState.ShownCursorShape = style >= 3 ? kCursorUnderline : kCursorShown;
    if (!(VideoGetCursorShape() & kCursorHidden)) VideoSetCursorShape(termState.ShownCursorShape);
}

// DECSTR, as a VT220 and xterm do it: the cursor shown as a block, replace mode, wrap on,
// absolute addressing, the normal cursor keys and keypad, the whole screen as the scroll
// region, the default colours, ASCII in G0 and G1, nothing saved. The screen and the cursor's
// place stay.
void SoftReset() {
    termState.InsertMode = 0;
    termState.AutoWrap = 1;
    termState.OriginMode = 0;
    termState.AppCursorKeys = 0;
    termState.AppKeypad = 0;
    termState.G0LineDrawing = 0;
    termState.G1LineDrawing = 0;
    termState.ShiftOut = 0;
    termState.SavedCursor.valid = 0;
    termState.ScrollRegion = ScreenWindowFull();
    termState.ShownCursorShape = kCursorShown;
    VideoSetCursorShape(kCursorShown);
    AnsiResetAttributes();
}

// A CSI with an intermediate byte before its final: DECSTR (CSI ! p) and DECSCUSR
// (CSI n SP q), with no marker and at most one number; any other is swallowed.
void IntermediateDispatch(const CsiSequence& s) {
    if (s.irregular || s.marker || s.count > 1) return;
    if (s.intermediate == '!' && s.final == 'p' && s.count == 0) {
        SoftReset();
    } else if (s.intermediate == ' ' && s.final == 'q') {
        SetCursorStyle(s.Param(0));
    }
}

// A marker other than '?' (< = >) before the parameters: only DA's secondary form acts, and
// SGR goes to the driver as it is, which leaves such a form alone.
void MarkedDispatch(const CsiSequence& s, std::string_view text) {
    if (s.final == 'm') {
        AnsiIgnore(text);
    } else if (s.final == 'c' && s.marker == '>') {
        DeviceAttributes(true, s.Param(0));
    }
}

// ED, EL and HVP: the driver's, which takes no irregular form.
void DriverDispatch(const CsiSequence& s, std::string_view text) {
    if (s.irregular) {
        AnsiIgnore(text);
    } else if (s.final == 'J') {
        AnsiEraseInDisplay(s.Param(0), text);
    } else if (s.final == 'K') {
        AnsiEraseInLine(s.Param(0), text);
    } else {
        AnsiMoveCursor(s.Param(0), s.Param(1), text);
    }
}

// CUP: home without a second number.
void CursorPosition(const CsiSequence& s) {
    const int row = s.Param(0);
    if (row <= 0 || s.count < 2) {
        CursorHome();
    } else {
        CursorMoveTo(row, CountOrOne(s.params[1]));
    }
}

// Every CSI but SGR and CUP (the sequences most streams are made of), out of line so that
// those two pay for nothing of it.
[[gnu::noinline]] void OtherDispatch(const CsiSequence& s, std::string_view text) {
    if (s.intermediate) {
        IntermediateDispatch(s);
        return;
    }
    if (s.marker == '?') {
        if (s.final == 'h' || s.final == 'l') SetPrivateModes(s, s.final == 'h');
        return;
    }
    if (s.marker) {
        MarkedDispatch(s, text);
        return;
    }
    const int n = s.Param(0);
    switch (s.final) {
        case '@':  // ICH
            InsertChars(' ', CountOrOne(n));
            break;
        case 'A':  // CUU
            CursorUp(CountOrOne(n));
            break;
        case 'B':  // CUD
            CursorDown(CountOrOne(n));
            break;
        case 'C':  // CUF
            CursorForward(CountOrOne(n));
            break;
        case 'D':  // CUB
            CursorBackward(CountOrOne(n));
            break;
        case 'G':  // CHA
        case '`':  // HPA
            CursorToColumn(CountOrOne(n));
            break;
        case 'J':  // ED
            DriverDispatch(s, text);
            if (n == 2) CursorHome();
            break;
        case 'K':  // EL
        case 'f':  // HVP
            DriverDispatch(s, text);
            break;
        case 'L':  // IL
            InsertLines(CountOrOne(n));
            break;
        case 'M':  // DL
            DeleteLines(CountOrOne(n));
            break;
        case 'P':  // DCH
            DeleteChars(CountOrOne(n));
            break;
        case 'S':  // SU
            ScrollRegionBy(CountOrOne(n), VideoScrollUp);
            break;
        case 'T':  // SD; with more numbers, xterm's mouse highlighting
            if (s.count <= 1) ScrollRegionBy(CountOrOne(n), VideoScrollDown);
            break;
        case 'X':  // ECH
            EraseChars(CountOrOne(n));
            break;
        case 'Z':  // CBT
            TabBackward(CountOrOne(n));
            break;
        case 'b':  // REP
            TermRepeatGraphic(CountOrOne(n));
            break;
        case 'c':  // DA
            DeviceAttributes(false, n);
            break;
        case 'd':  // VPA
            CursorToRow(CountOrOne(n));
            break;
        case 'g':  // TBC
            TabClear(n);
            break;
        case 'h':  // SM
        case 'l':  // RM
            SetMode(n, s.final == 'h');
            break;
        case 'n':  // DSR
            StatusReport(n);
            break;
        case 'r':  // DECSTBM
            SetScrollRegion(n, s.count >= 2, s.Param(1));
            break;
        case 's':  // save
            CursorSave();
            break;
        case 'u':  // restore
            CursorRestore();
            break;
        case 'm':  // SGR, with an irregular byte: the driver takes no such form
            AnsiIgnore(text);
            break;
        default:  // swallowed
            break;
    }
}

}  // namespace

void CsiDispatch(const CsiSequence& s, std::string_view text) {
    // SGR and CUP first: the sequences most streams are made of.
    const bool plain = !(s.marker | s.intermediate);
    if (s.final == 'm' && plain && !s.irregular) {
        AnsiSelectRendition(s.params, s.count, text);
    } else if (s.final == 'H' && plain) {
        CursorPosition(s);
    } else {
        OtherDispatch(s, text);
    }
}

// OSC 0 and 2 (icon name and window title, window title alone) title the user's window, when
// the settings allow it; the title is never reported back. Every other OSC does nothing.
void OscDispatch(std::string_view text) {
    const size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos || !*termLink.setTitle) return;
    const std::string_view command = text.substr(0, semicolon);
    if (command != "0" && command != "2") return;
    WindowTitleSet(WindowTitleFromHost(text.substr(semicolon + 1), *termLink.kanjiCode));
}

uint16_t KanjiDesignation(const char* seq, uint16_t jisShiftIn) {
    if (seq[0] == '$') {
        const char last = seq[std::strlen(seq) - 1];
        return (last == '@' || last == 'B') ? 1 : jisShiftIn;
    }
    if (seq[0] == '(') {
        const char designated = seq[1];
        return (designated == 'B' || designated == 'H' || designated == 'J' || designated == '0')
                   ? 0
                   : jisShiftIn;
    }
    return jisShiftIn;
}

namespace {

uint8_t SingleByteLineDrawing(char designated, uint8_t lineDrawing) {
    if (designated == '0') return 1;
    return (designated == 'B' || designated == 'H' || designated == 'J') ? 0 : lineDrawing;
}

}  // namespace

uint8_t G0LineDrawing(const char* seq, uint8_t lineDrawing) {
    if (seq[0] == '$') return KanjiDesignation(seq, 0) ? 0 : lineDrawing;
    return seq[0] == '(' ? SingleByteLineDrawing(seq[1], lineDrawing) : lineDrawing;
}

uint8_t G1LineDrawing(const char* seq, uint8_t lineDrawing) {
    return seq[0] == ')' ? SingleByteLineDrawing(seq[1], lineDrawing) : lineDrawing;
}

// The cell under the cursor stands for the current colours: the program keeps no rendition of
// its own.
void CursorSave() {
    termState.SavedCursor.pos = VideoGetCursor();
    termState.SavedCursor.attribute = VideoReadAttr();
    termState.SavedCursor.autoWrap = termState.AutoWrap;
    termState.SavedCursor.originMode = termState.OriginMode;
    termState.SavedCursor.valid = 1;
}

void CursorRestore() {
    if (!termState.SavedCursor.valid) {
        AnsiResetAttributes();
        termState.OriginMode = 0;
        CursorHome();
        return;
    }
    // Held to the terminal area, which may have shrunk since the save.
    const CursorPos saved = termState.SavedCursor.pos;
    VideoSetCursor(At(std::max(std::min<int>(saved.row, LastRow()), 1),
                      std::min<int>(saved.column, Columns())));
    AnsiSetAttribute(termState.SavedCursor.attribute);
    termState.AutoWrap = termState.SavedCursor.autoWrap;
    termState.OriginMode = termState.SavedCursor.originMode;
}

void CursorIndex() {
    const CursorPos pos = VideoGetCursor();
    if (pos.row == termState.ScrollRegion.bottom) {
        VideoScrollUp(termState.ScrollRegion, 1);
    } else {
        VideoSetCursor(At(std::max(std::min(pos.row + 1, LastRow()), 1), pos.column));
    }
}

void CursorNextLine() {
    CursorIndex();
    VideoSetCursor(At(VideoGetCursor().row, 1));
}

void TabSetAtCursor() {
    const int c = VideoGetCursor().column;
    if (termState.TabStops && c <= Columns()) termState.TabStops[c - 1] = 1;
}

void CursorReverseIndex() {
    const CursorPos pos = VideoGetCursor();
    if (pos.row == termState.ScrollRegion.top) {
        VideoScrollDown(termState.ScrollRegion, 1);
    } else {
        VideoSetCursor(At(std::max(pos.row - 1, 1), pos.column));
    }
}

void KeypadApplication() {
    termState.AppKeypad = 1;
}

void KeypadNumeric() {
    termState.AppKeypad = 0;
}

// RIS: as a terminal just switched on, after a soft reset: the normal screen shown, blank, the
// cursor home, the default tab stops, bracketed paste and the mouse reports off and nothing to
// repeat.
void FullReset() {
    ResetMouseModes();
    LeaveAlternateScreen();
    SoftReset();
    termState.HiddenSavedCursor.valid = 0;
    termState.BracketedPaste = 0;
    termState.WrapPending = 0;
    termState.LastGraphic = {};
    TabStopsDefault(Columns());
    ClearTerminalArea();
    CursorHome();
}

void InsertBlankCell() {
    MoveRowCells(1, true, ' ');
}

void TabStopsDefault(int columns) {
    if (!termState.TabStops) return;
    for (int i = 0; i < columns; ++i) termState.TabStops[i] = i > 0 && i % kTabStopInterval == 0;
}

void LeaveAlternateScreen() {
    ShowPage(kNormalPage, false);
}
