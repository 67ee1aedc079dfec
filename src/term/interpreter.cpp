// The escape recogniser has three states: Text, Escape (EscPending) and Collecting (SeqActive,
// the introducer in SeqBuffer[0]). The second byte of an escape either runs a two-byte action
// or is an introducer; each introducer has one rule below saying which bytes continue its
// sequence, which are stored, and what the finished sequence does.
//
// Where this departs from a VT100 parser: an ESC inside a sequence does not cancel it (a new
// introducer replaces the old one, any other second byte lets the old sequence go on, its
// parameters collected afresh); a CSI takes ECMA-48's parameter bytes (30h-3Fh) and
// intermediate bytes (20h-2Fh) and ends at the first other byte, a control byte too, which it
// takes as its final byte; ESC ~ takes digits and ';' up to its first other byte. A sequence
// whose bytes do not fit SeqBuffer is dropped whole when it ends.
//
// The control strings (OSC ESC ], DCS ESC P, APC ESC _, PM ESC ^, SOS ESC X) run to BEL or ST:
// ESC \, or the C1 byte 9Ch where it cannot be text (JIS and EUC; in UTF-8 the character
// U+009C, C2 9C; never in Shift-JIS, where 9Ch is a lead or trail byte). CAN and SUB cancel a
// string, an ESC with any other byte breaks it off and begins an escape, other control bytes
// inside it are ignored. Only an OSC's text is kept, up to kControlStringSize bytes; a string
// that does not end properly does nothing.
#include "term/interpreter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "kanji/codec.h"
#include "kanji/sjis.h"
#include "kanji/unicode.h"
#include "term/actions.h"
#include "term/console.h"
#include "term/term_link.h"
#include "term/terminal_state.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCancel = 0x18;      // CAN
constexpr uint8_t kSubstitute = 0x1A;  // SUB
constexpr uint8_t kC1StringTerminator = 0x9C;
constexpr uint8_t kUtf8C1Lead = 0xC2;  // the lead byte of U+0080 to U+00BF
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kShiftOut = 0x0E;  // SO: G1 in use
constexpr uint8_t kShiftIn = 0x0F;   // SI: G0 again

// The last index a final byte may take; the zero goes after it.
constexpr uint8_t kFinalIndexLimit = kSeqBufferSize - 2;
// SeqIndex past kFinalIndexLimit marks a sequence that did not fit.
constexpr uint8_t kSeqOverrun = kSeqBufferSize - 1;

// Every byte the screen is given turns the shift status line on again if it was off.
void ShiftStatusOn() {
    if (ShiftStatusGet() == 0) ShiftStatusSet(1);
}

// Byte classes for the rules below, one bit each.
enum ByteClass : uint8_t {
    kDigit = 1,
    kSemicolon = 2,
    kPrintable = 4,
    kOpenParen = 8,
};

constexpr std::array<uint8_t, 256> MakeByteClasses() {
    std::array<uint8_t, 256> classes{};
    for (int b = 0x20; b <= 0x7E; ++b) classes[b] |= kPrintable;
    for (int b = '0'; b <= '9'; ++b) classes[b] |= kDigit;
    classes[';'] |= kSemicolon;
    classes['('] |= kOpenParen;
    return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

void ApplyDesignation() {
    termState.KanjiReceive.JisShiftIn =
        KanjiDesignation(termState.SeqBuffer, termState.KanjiReceive.JisShiftIn);
    termState.G0LineDrawing = G0LineDrawing(termState.SeqBuffer, termState.G0LineDrawing);
}
void ApplyG1Designation() {
    termState.G1LineDrawing = G1LineDrawing(termState.SeqBuffer, termState.G1LineDrawing);
}

struct SequenceRule {
    char introducer;
    uint8_t continues;  // the byte classes that continue the sequence
    bool stores;        // the continuing bytes and the final byte are kept in SeqBuffer
    void (*finish)();   // what the complete sequence does; null: swallowed
};

constexpr SequenceRule kSequenceRules[] = {
    {'[', 0, false, nullptr},  // collected by termState.Csi instead (CollectCsiByte)
    {'$', kOpenParen, true, ApplyDesignation},
    {'(', 0, true, ApplyDesignation},
    {'~', kDigit | kSemicolon, false, nullptr},
    {'#', 0, false, nullptr},
    {')', 0, true, ApplyG1Designation},
    {'*', 0, false, nullptr},
    {'+', 0, false, nullptr},
};

// For each byte, 1 + the index of the rule it introduces, or 0.
constexpr std::array<uint8_t, 256> MakeRuleIndex() {
    std::array<uint8_t, 256> index{};
    for (size_t i = 0; i < std::size(kSequenceRules); ++i)
        index[static_cast<uint8_t>(kSequenceRules[i].introducer)] = static_cast<uint8_t>(i + 1);
    return index;
}
constexpr std::array<uint8_t, 256> kRuleIndex = MakeRuleIndex();

const SequenceRule* RuleFor(uint8_t introducer) {
    const uint8_t index = kRuleIndex[introducer];
    return index ? &kSequenceRules[index - 1] : nullptr;
}

struct EscapeAction {
    char second;
    void (*action)();
};

constexpr EscapeAction kEscapeActions[] = {
    {'7', CursorSave},        {'8', CursorRestore},  {'D', CursorIndex},
    {'E', CursorNextLine},    {'H', TabSetAtCursor}, {'M', CursorReverseIndex},
    {'=', KeypadApplication}, {'>', KeypadNumeric},  {'c', FullReset},
};

void EndSequence() {
    termState.SeqActive = 0;
    termState.SeqBuffer[0] = 0;
}

bool IntroducesString(uint8_t b) {
    return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

bool InString() {
    return termState.SeqActive && IntroducesString(static_cast<uint8_t>(termState.SeqBuffer[0]));
}

void BeginString(uint8_t introducer) {
    termState.SeqActive = 1;
    termState.SeqBuffer[0] = static_cast<char>(introducer);
    termState.ControlStringLength = 0;
    termState.ControlStringLast = 0;
}

// The string ended properly (BEL or ST): an OSC is carried out.
void FinishString() {
    if (termState.SeqBuffer[0] == ']')
        OscDispatch({termState.ControlString, termState.ControlStringLength});
    EndSequence();
}

// Whether 9Ch is the C1 ST here, or (Shift-JIS, UTF-8 but after C2) part of a character.
bool IsC1StringTerminator(uint8_t b) {
    if (b != kC1StringTerminator) return false;
    switch (*termLink.kanjiCode) {
        case kKanjiJis:
        case kKanjiEuc:
            return true;
        case kKanjiUtf8:
            return termState.ControlStringLast == kUtf8C1Lead;
        default:
            return false;
    }
}

// A byte of a control string other than ESC.
void StringByte(uint8_t b) {
    if (b == kBell || IsC1StringTerminator(b)) {
        uint16_t& length = termState.ControlStringLength;
        const bool utf8Lead =
            length > 0 && static_cast<uint8_t>(termState.ControlString[length - 1]) == kUtf8C1Lead;
        if (b != kBell && *termLink.kanjiCode == kKanjiUtf8 && utf8Lead) --length;  // ST's C2
        FinishString();
        return;
    }
    if (b == kCancel || b == kSubstitute) {
        EndSequence();
        return;
    }
    termState.ControlStringLast = b;
    if (b < kanji::kFirstTextByte) return;
    if (termState.SeqBuffer[0] == ']' && termState.ControlStringLength < kControlStringSize)
        termState.ControlString[termState.ControlStringLength++] = static_cast<char>(b);
}

// The byte after ESC: ST ends a control string (any other byte drops it); the byte begins a
// control string or a sequence with parameters, or is the last of a two-byte escape.
void EscapeSecondByte(uint8_t b) {
    termState.EscPending = 0;
    if (InString()) {
        if (b == '\\') {
            FinishString();
            return;
        }
        EndSequence();
    }
    if (IntroducesString(b)) {
        BeginString(b);
        return;
    }
    if (RuleFor(b)) {
        termState.SeqActive = 1;
        termState.SeqBuffer[0] = static_cast<char>(b);
        termState.SeqIndex = 1;
        if (b == '[') termState.Csi.Begin();
        return;
    }
    for (const EscapeAction& escape : kEscapeActions) {
        if (static_cast<uint8_t>(escape.second) == b) escape.action();
    }
    // A sequence being collected goes on behind its introducer, which stays in place.
    if (termState.SeqActive) {
        termState.SeqIndex = 1;
        if (termState.SeqBuffer[0] == '[') termState.Csi.Begin();
    }
}

// A CSI's final byte was taken: carried out unless its parameter bytes overran.
void FinishCsi(std::string_view text) {
    if (termState.Csi.Fits()) CsiDispatch(termState.Csi.Sequence(), text);
    EndSequence();
}

void CollectCsiByte(uint8_t b) {
    if (termState.Csi.TakeByte(b)) FinishCsi(termState.Csi.Text());
}

// A byte of the sequence being collected: stored while its rule lets the sequence go on; any
// other byte is its final one, which carries it out (unless it overran the buffer).
void CollectByte(uint8_t b) {
    if (termState.SeqBuffer[0] == '[') {
        CollectCsiByte(b);
        return;
    }
    const SequenceRule* rule = RuleFor(static_cast<uint8_t>(termState.SeqBuffer[0]));
    if (!rule) {
        EndSequence();
        return;
    }
    if (kByteClasses[b] & rule->continues) {
        if (rule->stores) {
            if (termState.SeqIndex < kFinalIndexLimit) {
                termState.SeqBuffer[termState.SeqIndex++] = static_cast<char>(b);
            } else {
                termState.SeqIndex = kSeqOverrun;
            }
        }
        return;
    }
    const bool fits = termState.SeqIndex <= kFinalIndexLimit;
    if (rule->stores && fits) {
        termState.SeqBuffer[termState.SeqIndex++] = static_cast<char>(b);
        termState.SeqBuffer[termState.SeqIndex] = 0;
    }
    if (rule->finish && fits) rule->finish();
    EndSequence();
}

// The deferred wrap at the last column, before a character is written there. A double-byte
// character never starts in the last column, so it is not split across rows; its trail byte
// may take that column whatever its value.
void WrapBefore(uint8_t c, bool beginsDoubleByte) {
    if (termState.AutoWrap != 1) return;
    const CursorPos pos = VideoGetCursor();
    if (pos.column != *termLink.columns || c == kLineFeed) {
        termState.WrapPending = 0;
    } else if (termState.WrapPending) {
        if (c != kCarriageReturn) CursorNextLine();
        termState.WrapPending = 0;
    } else if (beginsDoubleByte) {
        CursorNextLine();
    } else {
        termState.WrapPending = 1;
    }
}

// Writes one byte with the deferred wrap, and logs it. A character byte makes room for itself
// in insert mode, and a single-byte character is the one REP repeats.
void TermWriteChar(uint8_t c) {
    const bool trail = termState.WritePosition.TrailNext;
    const bool beginsDoubleByte = kanji::BeginsDoubleByte(termState.WritePosition, c);
    WrapBefore(c, beginsDoubleByte);
    termState.WrittenAt = c >= kanji::kFirstTextByte ? VideoGetCursor() : CursorPos{};
    if (c >= kanji::kFirstTextByte) {
        termState.LastGraphic = {static_cast<uint16_t>(trail || beginsDoubleByte ? 0 : c), 0};
        if (termState.InsertMode) InsertBlankCell();
    }
    ConPutChar(c);
    termLink.writeLog(&c, 1);
}

// A mark joins the character written last while the cursor is still where that left it (the
// next column, or the last one, where the cursor stays), as xterm joins it to the last cell
// written; otherwise the cell under the cursor, whatever it holds (the mark then shows alone
// over a blank). The session log has no place for it.
void JoinMark(uint32_t mark) {
    const CursorPos cursor = VideoGetCursor();
    const CursorPos last = termState.WrittenAt;
    const int after = std::min<int>(last.column + 1, ScreenWindowFull().right);
    const bool written = last.row != 0 && cursor.row == last.row && cursor.column == after;
    ConJoinMark(written ? last : cursor, mark);
}

// Writes a character the screen keeps whole, as a single byte is written, or as a
// double-byte character for one of two columns (which never starts in the last column and
// may end in it); the session log gets its Shift-JIS stand-in. A mark of no column joins the
// character before it.
void TermWriteCell(uint32_t scalar, int columns) {
    if (columns == 0) {
        JoinMark(scalar);
        return;
    }
    termState.WritePosition = kanji::SjisPosition{};
    WrapBefore(tty::kHeldCharacterByte, columns == 2);
    termState.LastGraphic = {scalar, static_cast<uint8_t>(columns)};
    if (termState.InsertMode) {
        for (int i = 0; i < columns; ++i) InsertBlankCell();
    }
    const CursorPos at = VideoGetCursor();
    ConPutCell(scalar, columns);
    if (columns == 2 && termState.AutoWrap == 1 && at.column + 1 == *termLink.columns)
        termState.WrapPending = 1;
    uint8_t bytes[2];
    const int count = kanji::HeldCharacterSjis(scalar, bytes);
    termLink.writeLog(bytes, static_cast<size_t>(count));
    // Its last cell: the cursor moved past it, or stays on it in the last column.
    const int last = std::min<int>(at.column + columns - 1, VideoGetCursor().column);
    termState.WrittenAt = CursorPos{at.row, static_cast<uint8_t>(last)};
}

// The DEC special graphics set over bytes 5Fh-7Eh (VT100 line drawing): the box-drawing
// lines, the scan lines, and the symbols beside them; 5Fh is a blank.
constexpr uint8_t kFirstGraphic = 0x5F;
constexpr uint8_t kLastGraphic = 0x7E;
constexpr uint16_t kDecGraphics[] = {
    0x0020, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};
static_assert(std::size(kDecGraphics) == kLastGraphic - kFirstGraphic + 1);

bool InLineDrawing() {
    return termState.ShiftOut ? termState.G1LineDrawing : termState.G0LineDrawing;
}

// Moves to the next stop right of the cursor; without one the cursor stays.
void Tab() {
    if (!termState.TabStops) return;
    const CursorPos pos = VideoGetCursor();
    for (int i = pos.column; i < *termLink.columns; ++i) {
        if (termState.TabStops[i] == 1) {
            VideoSetCursor(CursorPos{pos.row, static_cast<uint8_t>(i + 1)});
            return;
        }
    }
}

// A line feed scrolls only the scroll region, and only when the cursor is inside it.
void LineFeed() {
    const CursorPos pos = VideoGetCursor();
    if (!InWindow(termState.ScrollRegion, pos)) return;
    if (pos.row != termState.ScrollRegion.bottom) {
        TermWriteChar(kLineFeed);
        return;
    }
    VideoScrollUp(termState.ScrollRegion, 1);
    if (pos.row > 1) {
        // Step up first, so the LF the driver carries out comes back to the bottom row and
        // never scrolls the whole screen.
        VideoSetCursor(CursorPos{static_cast<uint8_t>(pos.row - 1), pos.column});
        TermWriteChar(kLineFeed);
    } else {
        TermWriteChar(kLineFeed);  // a one-row region on the top row: put the cursor back
        VideoSetCursor(pos);
    }
}

// A form feed waits for a key, as a page of a printout does; the prompt line says so meanwhile,
// and is blank again after it. Once the user leaves, no form feed waits.
void WaitForPageKey() {
    if (LeaveRequested()) return;
    const CursorPos pos = VideoGetCursor();
    const uint16_t shiftStatus = ShiftStatusGet();
    const uint8_t row = static_cast<uint8_t>(*termLink.lastRow + 1);
    const ScreenWindow promptLine{row, 1, static_cast<uint8_t>(*termLink.columns), row};
    ShiftStatusSet(0);
    VideoClearWindow(promptLine);
    static constexpr char kNotice[] = " [ Hit any key ] ";
    VideoWriteText({row, 1}, kNotice, sizeof kNotice - 1, kPromptAttribute,
                   static_cast<uint8_t>(*termLink.columns));
    VideoSetCursor(pos);
    KeyRead();
    VideoClearWindow(promptLine);
    ShiftStatusSet(shiftStatus);
}

// A form feed by the FormFeed setting: a page that waits for a key, then a clear screen; the
// clear alone; or a line feed, as xterm takes it.
void FormFeed() {
    const uint16_t mode = *termLink.formFeed;
    if (mode == kFormFeedLineFeed) {
        LineFeed();
        return;
    }
    if (mode == kFormFeedWait) WaitForPageKey();
    AnsiClearScreen();
}

// A byte of text: through the Kanji decoder first, then the line-drawing set, the control
// characters the terminal acts on, and otherwise written.
void TextByte(uint8_t b) {
    const kanji::ScreenWriter writer{TermWriteChar, TermWriteCell, *termLink.ambiguousWide != 0};
    if (kanji::ReceiveByte(*termLink.kanjiCode, termState.KanjiReceive, b, writer)) return;
    if (b >= kFirstGraphic && b <= kLastGraphic && InLineDrawing()) {
        const uint16_t graphic = kDecGraphics[b - kFirstGraphic];
        if (graphic < 0x80) {
            TermWriteChar(static_cast<uint8_t>(graphic));
        } else {
            TermWriteCell(graphic, 1);
        }
        return;
    }
    switch (b) {
        case kFormFeed:
            FormFeed();
            break;
        case 0x00:
            break;
        case kShiftOut:
            termState.ShiftOut = 1;
            break;
        case kShiftIn:
            termState.ShiftOut = 0;
            break;
        case kTab:
            Tab();
            termLink.writeLog(&kTab, 1);
            break;
        case kLineFeed:
            LineFeed();
            break;
        default:
            TermWriteChar(b);
            break;
    }
}

// Shorter runs through the Kanji code cost less byte by byte.
constexpr size_t kShortestRun = 8;

// The interpreter is between characters: a byte of text would begin one.
bool AtRest() {
    return !termState.EscPending && !termState.SeqActive && !termState.KanjiReceive.PendingLead;
}

// The bytes from p on that TextByte would write one by one through TermWriteChar and that
// change nothing else: printable ASCII outside a sequence, a begun Kanji character, a JIS
// shift and line drawing.
size_t PlainTextRun(const uint8_t* p, const uint8_t* end) {
    if (!AtRest() || termState.KanjiReceive.JisShiftIn) return 0;
    const uint8_t limit = InLineDrawing() ? kFirstGraphic : kLastGraphic + 1;
    const uint8_t* q = p;
    while (q < end && (kByteClasses[*q] & kPrintable) && *q < limit) ++q;
    return static_cast<size_t>(q - p);
}

// The last byte of Shift-JIS text written from position on, when it is a single-byte character;
// else 0.
uint8_t SingleByteAtEnd(kanji::SjisPosition position, const uint8_t* p, size_t length) {
    const uint8_t last = p[length - 1];
    if (kanji::IsSjisLead(last) || kanji::PositionAfter(position, p, length - 1).TrailNext)
        return 0;
    return last;
}

// Text of no lead byte (printable ASCII) leaves no double-byte character begun, and its last
// byte is a single-byte character unless it is the trail of one begun before it.
uint8_t PlainByteAtEnd(kanji::SjisPosition position, const uint8_t* p, size_t length) {
    return length == 1 && position.TrailNext ? 0 : p[length - 1];
}

// Shift-JIS text, as TermWriteChar writes it byte by byte: the bytes before the wrap column go
// to the console and the log in one piece, the one in that column alone for the wrap (and a
// lead byte there to the next row). In insert mode every byte goes alone. kPlain: the text
// holds no lead byte, so no piece needs its Shift-JIS position worked out.
template <bool kPlain>
void WriteText(const uint8_t* p, size_t length) {
    ShiftStatusOn();
    if (length == 0) return;  // a Kanji run's piece may be a held character alone
    if (termState.InsertMode) {
        for (size_t i = 0; i < length; ++i) TermWriteChar(p[i]);
        return;
    }
    const uint8_t repeated = kPlain ? PlainByteAtEnd(termState.WritePosition, p, length)
                                    : SingleByteAtEnd(termState.WritePosition, p, length);
    while (length > 0) {
        size_t piece = length;
        const CursorPos at = VideoGetCursor();
        if (termState.AutoWrap == 1) {
            const int last = *termLink.columns;
            if (at.column >= last) {
                TermWriteChar(*p++);
                --length;
                continue;
            }
            piece = std::min(length, static_cast<size_t>(last - at.column));
            termState.WrapPending = 0;
        }
        termState.WritePosition = kPlain ? kanji::SjisPosition{}
                                         : kanji::PositionAfter(termState.WritePosition, p, piece);
        ConPutText(p, piece);
        termLink.writeLog(p, piece);
        // The piece's last byte went in after its first, or into the last column over and
        // over when the cursor stays there.
        const CursorPos end = VideoGetCursor();
        termState.WrittenAt = CursorPos{
            end.row, static_cast<uint8_t>(std::min<size_t>(at.column + piece - 1, end.column))};
        p += piece;
        length -= piece;
    }
    termState.LastGraphic = {repeated, 0};
}

// A CSI begun in an earlier block or by the byte path, not broken off by an ESC: the span
// entry goes on with it.
bool CsiUnderWay() {
    return termState.SeqActive && !termState.EscPending && termState.SeqBuffer[0] == '[';
}

// A CSI from the ESC [ at p, outside any other sequence: collected from the block by the span
// entry and, when it ends in the block, carried out with its text straight from the block;
// else left under way as the byte path leaves it, its text kept. The position after the bytes
// taken.
const uint8_t* BeginCsi(const uint8_t* p, const uint8_t* end) {
    ShiftStatusOn();
    CsiCollector& csi = termState.Csi;
    csi.Begin();
    const uint8_t* const q = csi.TakeSpan(p + 2, end);
    if (csi.Ended()) {
        if (csi.Fits())
            CsiDispatch(csi.Sequence(),
                        {reinterpret_cast<const char*>(p + 1), static_cast<size_t>(q - p - 1)});
        return q;
    }
    csi.KeepText(p + 2, static_cast<size_t>(q - p - 2), 0);
    termState.SeqActive = 1;
    termState.SeqBuffer[0] = '[';
    termState.SeqIndex = 1;
    return q;
}

// The CSI under way goes on from p; an ESC there is the byte path's.
const uint8_t* ContinueCsi(const uint8_t* p, const uint8_t* end) {
    if (*p == kEsc) {
        TermPutByte(*p);
        return p + 1;
    }
    ShiftStatusOn();
    CsiCollector& csi = termState.Csi;
    const size_t before = csi.Taken();
    const uint8_t* const q = csi.TakeSpan(p, end);
    csi.KeepText(p, static_cast<size_t>(q - p), before);
    if (csi.Ended()) FinishCsi(csi.Text());
    return q;
}

// At least kShortestRun bytes of text from p on, none of them a control byte: worth a run
// through the Kanji code.
bool KanjiRunAhead(const uint8_t* p, const uint8_t* end) {
    if (end - p < static_cast<ptrdiff_t>(kShortestRun) || !AtRest() || InLineDrawing())
        return false;
    for (size_t i = 0; i < kShortestRun; ++i) {
        if (p[i] < kanji::kFirstTextByte) return false;
    }
    return true;
}

// The Shift-JIS of one piece of a Kanji run: some rows of text.
constexpr size_t kRunPieceBytes = 512;

// Converts text by the Kanji code a piece at a time and writes each piece, and a character
// held whole in a cell after it, as the byte path would. The bytes taken; the rest (from a
// control byte or a byte the codec leaves to the byte path on) is left.
size_t WriteKanjiRun(const uint8_t* p, const uint8_t* end) {
    uint8_t sjis[kRunPieceBytes];
    const bool ambiguousWide = *termLink.ambiguousWide != 0;
    const uint8_t* q = p;
    while (q < end) {
        const kanji::TextRun run =
            kanji::ReceiveText(*termLink.kanjiCode, termState.KanjiReceive, q,
                               static_cast<size_t>(end - q), sjis, sizeof sjis, ambiguousWide);
        if (run.taken == 0) break;
        q += run.taken;
        WriteText<false>(sjis, run.written);
        if (run.held) TermWriteCell(run.held, run.heldColumns);
    }
    return static_cast<size_t>(q - p);
}

}  // namespace

void TermRepeatGraphic(int count) {
    const auto last = termState.LastGraphic;
    if (last.value == 0) return;
    if (last.held) {
        for (int i = 0; i < count; ++i) TermWriteCell(last.value, last.held);
        return;
    }
    uint8_t run[kRunPieceBytes];
    std::fill(std::begin(run), std::end(run), static_cast<uint8_t>(last.value));
    for (int left = count; left > 0; left -= static_cast<int>(sizeof run))
        WriteText<true>(run, std::min(static_cast<size_t>(left), sizeof run));
}

void TermEchoBytes(const uint8_t* data, size_t length) {
    termState.Echoing = 1;
    for (size_t i = 0; i < length; ++i) TermPutByte(data[i]);
    termState.Echoing = 0;
}

void TermPutBytes(const uint8_t* data, size_t length) {
    const uint8_t* const end = data + length;
    for (const uint8_t* p = data; p < end;) {
        if (CsiUnderWay()) {
            p = ContinueCsi(p, end);
            continue;
        }
        if (*p < kanji::kFirstTextByte) {
            if (*p == kEsc && end - p >= 2 && p[1] == '[' && !termState.EscPending &&
                !termState.SeqActive) {
                p = BeginCsi(p, end);
            } else {
                TermPutByte(*p++);
            }
            continue;
        }
        const size_t run = PlainTextRun(p, end);
        if (run > 0) {
            WriteText<true>(p, run);
            p += run;
            continue;
        }
        if (KanjiRunAhead(p, end)) {
            const size_t taken = WriteKanjiRun(p, end);
            if (taken) {
                p += taken;
                continue;
            }
        }
        TermPutByte(*p++);
    }
}

void TermPutByte(uint8_t b) {
    ShiftStatusOn();
    if (b == kEsc) {
        termState.EscPending = 1;
        termState.SeqIndex = 0;
    } else if (termState.EscPending) {
        EscapeSecondByte(b);
    } else if (InString()) {
        StringByte(b);
    } else if (termState.SeqActive) {
        CollectByte(b);
    } else {
        TextByte(b);
    }
}
