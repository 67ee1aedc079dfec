#include "pc/ansi_driver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#include "kanji/unicode.h"
#include "pc/console_output.h"
#include "pc/screen.h"
#include "tty/held.h"
#include "tty/pc_colours.h"

namespace pc {

namespace {

enum class Phase : uint8_t { kText, kEscape, kControl };  // in the order of kSteps

// A control sequence written through DOS, ESC [ parameters final, as numbers. The parameters
// are digits, ';' and the private markers < = > ?; a marker anywhere marks the whole sequence
// private.
struct AnsiSequence {
    static constexpr int kMaxParams = 16;
    static constexpr int kMaxParamValue = 9999;
    int params[kMaxParams];  // [0, count) set: a parse stores each parameter it opens
    int count = 0;           // the parameters opened; digits past the last one go on into it
    bool privateMarker = false;
    uint8_t final = 0;
};

// The parameters' grammar, byte by byte. A digit goes into the number being collected (opening
// the first parameter); ';' closes it and opens the next one, and past the last one the
// digits go on into it; a marker marks the whole sequence.
struct AnsiParameterParse {
    int current = 0;
    bool digitFirst = false;  // a digit opened the first parameter

    void Take(uint8_t byte, AnsiSequence& s) {
        if (static_cast<unsigned>(byte - '0') <= 9) {
            digitFirst = true;
            current = std::min(current * 10 + (byte - '0'), AnsiSequence::kMaxParamValue);
        } else if (byte != ';') {
            s.privateMarker = true;
        } else {
            if (s.count == 0) s.count = 1;
            if (s.count < AnsiSequence::kMaxParams) {
                s.params[s.count - 1] = current;
                ++s.count;
                current = 0;
            }
        }
    }
    void End(uint8_t final, AnsiSequence& s) const {
        if (s.count == 0 && digitFirst) s.count = 1;
        if (s.count) s.params[s.count - 1] = current;
        s.final = final;
    }
};

// Renditions as SGR sets them; the attribute byte is derived from them. Bold and blink stand
// where the attribute has their bits; a bright colour chosen by SGR 38 shows with the
// intensity bit too.
constexpr uint8_t kReverse = 0x01;
constexpr uint8_t kConceal = 0x02;
constexpr uint8_t kBold = 0x08;
constexpr uint8_t kBrightFg = 0x10;  // one bit above kBold
constexpr uint8_t kBlink = 0x80;

struct Rendition {
    uint8_t fg = 7;  // PC colour bits
    uint8_t bg = 0;
    uint8_t flags = 0;
};

struct Driver {
    Phase phase = Phase::kText;
    AnsiSequence sequence;  // being collected
    AnsiParameterParse parse;
    Rendition rendition;
    AnsiDriverState state;
    bool installed = true;
};

Driver driver;
std::string* tap = nullptr;

uint8_t AttributeOf(const Rendition& r) {
    uint8_t fg = r.fg;
    uint8_t bg = r.bg;
    if (r.flags & (kReverse | kConceal)) [[unlikely]] {
        if (r.flags & kReverse) std::swap(fg, bg);
        if (r.flags & kConceal) fg = bg;
    }
    return static_cast<uint8_t>(fg | bg << 4 | ((r.flags | r.flags >> 1) & kBold) |
                                (r.flags & kBlink));
}

// The PC's sixteen colours as a VGA shows them (red, green, blue), by PC colour number.
constexpr std::array<std::array<int, 3>, 16> kPcPalette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// The nearest of the first `count` PC colours (8: the background's, 16: the foreground's).
uint8_t NearestPcColour(int red, int green, int blue, int count) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int c = 0; c < count; ++c) {
        const auto& [r, g, b] = kPcPalette[static_cast<size_t>(c)];
        const int distance =
            (r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue);
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

// A colour of the 256-colour table: the sixteen ANSI colours, the 6 x 6 x 6 cube, the grays.
uint8_t PcColourOfIndexed(int index, int count) {
    if (index < 16) {
        const uint8_t pc = tty::PcColourOfAnsi(static_cast<unsigned>(index));
        return index < 8 || count == 8 ? pc : static_cast<uint8_t>(pc | 8);
    }
    if (index < 232) {
        constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
        const int cube = index - 16;
        return NearestPcColour(kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6], count);
    }
    const int gray = 8 + (index - 232) * 10;
    return NearestPcColour(gray, gray, gray, count);
}

// SGR 38 or 48 at params[0]: 5;n or 2;r;g;b, the nearest PC colour. The parameters it takes,
// its own included; a cut group takes what there is and changes nothing.
int ApplyExtendedColour(const int* params, int count, Rendition& r) {
    const bool foreground = params[0] == 38;
    const int colours = foreground ? 16 : 8;
    int colour = -1;
    int taken = count;
    if (count >= 3 && params[1] == 5) {
        colour = PcColourOfIndexed(std::min(params[2], 255), colours);
        taken = 3;
    } else if (count >= 5 && params[1] == 2) {
        colour = NearestPcColour(std::min(params[2], 255), std::min(params[3], 255),
                                 std::min(params[4], 255), colours);
        taken = 5;
    } else if (count >= 2 && params[1] != 5 && params[1] != 2) {
        taken = 2;  // a colour space this driver does not know: skipped with its selector
    }
    if (colour < 0) return taken;
    if (foreground) {
        r.fg = static_cast<uint8_t>(colour & 7);
        r.flags = static_cast<uint8_t>((r.flags & ~kBrightFg) | (colour & 8 ? kBrightFg : 0));
    } else {
        r.bg = static_cast<uint8_t>(colour);
    }
    return taken;
}

// Colours first: nearly every SGR list is made of them.
void ApplySgr(int code, Rendition& r) {
    if (code >= 30 && code <= 37) {
        r.fg = tty::PcColourOfAnsi(code - 30);
        r.flags &= ~kBrightFg;
        return;
    }
    if (code >= 40 && code <= 47) {
        r.bg = tty::PcColourOfAnsi(code - 40);
        return;
    }
    switch (code) {
        case 0:
            r = Rendition{};
            break;
        case 1:
            r.flags |= kBold;
            break;
        case 5:
            r.flags |= kBlink;
            break;
        case 7:
            r.flags |= kReverse;
            break;
        case 8:
            r.flags |= kConceal;
            break;
        case 22:
            r.flags &= ~kBold;
            break;
        case 25:
            r.flags &= ~kBlink;
            break;
        case 27:
            r.flags &= ~kReverse;
            break;
        case 39:
            r.fg = 7;
            r.flags &= ~kBrightFg;
            break;
        case 49:
            r.bg = 0;
            break;
        default:
            break;  // not a rendition this driver knows
    }
}

// On a copy of the rendition, stored once with the attribute derived from it.
void ApplySgrList(const int* params, int count) {
    Rendition r = driver.rendition;
    if (count == 0) ApplySgr(0, r);
    for (int i = 0; i < count;) {
        const int code = params[i];
        if (code == 38 || code == 48) {
            i += ApplyExtendedColour(params + i, count - i, r);
        } else {
            ApplySgr(code, r);
            ++i;
        }
    }
    driver.rendition = r;
    driver.state.attribute = AttributeOf(r);
}

int Param(const AnsiSequence& s, int index, int fallback) {
    if (index >= s.count || s.params[index] == 0) return fallback;
    return s.params[index];
}

int FirstParam(const AnsiSequence& s) {
    return s.count ? s.params[0] : 0;
}

void Blank(int row, int fromCol, int toCol) {
    if (fromCol > toCol) return;
    FillCells(&screen.At(row, fromCol), toCol - fromCol + 1,
              tty::Cell{' ', driver.state.attribute});
    MendWideEdges(row, fromCol, toCol);
}

void EraseInLine(int mode) {
    const int row = std::min(screen.cursorRow, screen.rows - 1);
    const int col = std::min(screen.cursorCol, screen.cols - 1);
    if (mode == 0) Blank(row, col, screen.cols - 1);
    if (mode == 1) Blank(row, 0, col);
    if (mode == 2) Blank(row, 0, screen.cols - 1);
}

void EraseInDisplay(int mode) {
    const int row = std::min(screen.cursorRow, screen.rows - 1);
    if (mode == 0) {
        EraseInLine(0);
        for (int r = row + 1; r < screen.rows; ++r) Blank(r, 0, screen.cols - 1);
    } else if (mode == 1) {
        for (int r = 0; r < row; ++r) Blank(r, 0, screen.cols - 1);
        EraseInLine(1);
    } else if (mode == 2) {
        for (int r = 0; r < screen.rows; ++r) Blank(r, 0, screen.cols - 1);
        screen.cursorRow = 0;
        screen.cursorCol = 0;
    }
}

void MoveCursorTo(int row, int col) {
    screen.cursorRow = std::clamp(row, 0, screen.rows - 1);
    screen.cursorCol = std::clamp(col, 0, screen.cols - 1);
}

void SetMode(int mode, bool on) {
    if (mode == 7) driver.state.wrap = on;
}

// Out of line, so that collecting a sequence's bytes does not pay for its register saves.
[[gnu::noinline]] void ExecuteControl(const AnsiSequence& s) {
    const int row = screen.cursorRow;
    const int col = screen.cursorCol;
    if (s.privateMarker) {
        if (s.final == 'h' || s.final == 'l') SetMode(Param(s, 0, 0), s.final == 'h');
        return;
    }
    switch (s.final) {
        case 'A':
            MoveCursorTo(row - Param(s, 0, 1), col);
            break;
        case 'B':
            MoveCursorTo(row + Param(s, 0, 1), col);
            break;
        case 'C':
            MoveCursorTo(row, col + Param(s, 0, 1));
            break;
        case 'D':
            MoveCursorTo(row, col - Param(s, 0, 1));
            break;
        case 'H':
        case 'f':
            MoveCursorTo(Param(s, 0, 1) - 1, Param(s, 1, 1) - 1);
            break;
        case 'J':
            EraseInDisplay(FirstParam(s));
            break;
        case 'K':
            EraseInLine(FirstParam(s));
            break;
        case 'm':
            ApplySgrList(s.params, s.count);
            break;
        case 's':
            driver.state.savedRow = static_cast<uint8_t>(row);
            driver.state.savedCol = static_cast<uint8_t>(col);
            break;
        case 'u':
            MoveCursorTo(driver.state.savedRow, driver.state.savedCol);
            break;
        default:
            break;  // not a sequence this driver knows: dropped
    }
}

// Writes a glyph cell (one column wide) at the cursor in the current attribute. With the
// driver's wrap off, the cursor stays in the last column; with it on, it moves to the start of
// the next line. The cell store may alias any field, so everything is read before it.
void ShowCell(tty::Cell glyph) {
    if (screen.cursorRow >= screen.rows || screen.cursorCol >= screen.cols) [[unlikely]]
        MoveCursorTo(screen.cursorRow, screen.cursorCol);  // a BIOS cursor set past the edge
    // Only a write over a half of a wide character can part one. The cell's neighbours are
    // mended before the write, as for any glyph one column wide, so that nothing read for the
    // write has to live across the call.
    if (tty::Cell& target = screen.At(screen.cursorRow, screen.cursorCol);
        target.held != 0 || glyph.held != 0) [[unlikely]] {
        target.held = 0;
        MendHeldEdges(screen.cursorRow, screen.cursorCol, screen.cursorCol);
    }
    const int cols = screen.cols;
    const int col = screen.cursorCol;
    tty::Cell& cell = screen.At(screen.cursorRow, col);
    const bool wrap = driver.state.wrap;
    cell = glyph;
    if (col + 1 < cols) {
        screen.cursorCol = col + 1;
    } else if (wrap) {
        screen.cursorCol = 0;
        BiosLineFeed(glyph.attr);
    }
}

void ShowGlyph(uint8_t byte) {
    ShowCell(tty::Cell{byte, driver.state.attribute});
}

// A held character two columns wide: both halves in the cursor's row, on the next row when
// it would start in the last column and the driver wraps; where it cannot wrap there, it
// does not fit and shows as one kHeldCharacterByte.
void ShowWideCell(uint16_t held) {
    const int cols = screen.cols;
    if (screen.cursorRow >= screen.rows || screen.cursorCol >= cols) [[unlikely]]
        MoveCursorTo(screen.cursorRow, screen.cursorCol);
    const uint8_t attribute = driver.state.attribute;
    if (screen.cursorCol + 1 >= cols) {
        if (!driver.state.wrap || cols < 2) {
            ShowGlyph(tty::kHeldCharacterByte);
            return;
        }
        screen.cursorCol = 0;
        BiosLineFeed(attribute);
    }
    const int row = screen.cursorRow;
    const int col = screen.cursorCol;
    screen.At(row, col) = tty::Cell{tty::kHeldCharacterByte, attribute, held};
    screen.At(row, col + 1) = tty::Cell{tty::kHeldCharacterByte, attribute, tty::kHeldRightHalf};
    MendHeldEdges(row, col, col + 1);
    if (col + 2 < cols) {
        screen.cursorCol = col + 2;
    } else if (driver.state.wrap) {
        screen.cursorCol = 0;
        BiosLineFeed(attribute);
    } else {
        screen.cursorCol = cols - 1;
    }
}

// The parse is a transition table per phase: each byte gives an action and the phase after
// it. A byte that breaks a sequence goes back to the text phase and is then taken as text, so
// the text rows (controls and glyphs) are listed once, for all phases.
enum class Action : uint8_t {
    kGlyph,
    kCursorControl,  // BEL, BS, CR, LF: as the BIOS teletype acts on them
    kEscape,
    kStartControl,  // ESC [
    kParameter,     // a digit, ';' or one of the private markers < = > ?
    kFinal,
    kBrokenEscape,   // ESC and a byte other than '[': the ESC is shown, the byte is text
    kBrokenControl,  // the sequence is dropped, the byte is text
};

struct Transition {
    uint8_t first;
    uint8_t last;
    Action action;
    Phase next;
};

// Each phase's rows in order; a later row overrides an earlier one where their bytes meet.
constexpr Transition kTextRows[] = {
    {0x00, 0xFF, Action::kGlyph, Phase::kText},
    {0x07, 0x08, Action::kCursorControl, Phase::kText},
    {0x0A, 0x0A, Action::kCursorControl, Phase::kText},
    {0x0D, 0x0D, Action::kCursorControl, Phase::kText},
    {0x1B, 0x1B, Action::kEscape, Phase::kEscape},
};
constexpr Transition kEscapeRows[] = {
    {0x00, 0xFF, Action::kBrokenEscape, Phase::kText},
    {'[', '[', Action::kStartControl, Phase::kControl},
};
constexpr Transition kControlRows[] = {
    {0x00, 0xFF, Action::kBrokenControl, Phase::kText},
    {'0', '9', Action::kParameter, Phase::kControl},
    {';', '?', Action::kParameter, Phase::kControl},
    {0x40, 0x7E, Action::kFinal, Phase::kText},
};

struct Step {
    Action action;
    Phase next;
};
using PhaseTable = std::array<Step, 256>;

template <size_t N>
constexpr PhaseTable ByteTable(const Transition (&rows)[N]) {
    PhaseTable table{};
    for (const Transition& row : rows) {
        for (int b = row.first; b <= row.last; ++b) table[b] = Step{row.action, row.next};
    }
    return table;
}

constexpr PhaseTable kSteps[] = {ByteTable(kTextRows), ByteTable(kEscapeRows),
                                 ByteTable(kControlRows)};

// Glyphs, nearly every byte of a text stream, go straight to the screen. A byte that breaks a
// sequence is looked up again in the text table.
void Dispatch(uint8_t byte) {
    for (Phase phase = driver.phase;;) {
        const Step step = kSteps[static_cast<int>(phase)][byte];
        driver.phase = step.next;
        if (step.action == Action::kGlyph) [[likely]] {
            ShowGlyph(byte);
            return;
        }
        switch (step.action) {
            case Action::kGlyph:  // shown above
            case Action::kEscape:
                break;
            case Action::kCursorControl:
                BiosCursorControl(byte, driver.state.attribute);
                break;
            case Action::kStartControl:
                driver.sequence = AnsiSequence{};
                driver.parse = AnsiParameterParse{};
                break;
            case Action::kParameter:
                driver.parse.Take(byte, driver.sequence);
                break;
            case Action::kFinal:
                driver.parse.End(byte, driver.sequence);
                ExecuteControl(driver.sequence);
                break;
            case Action::kBrokenEscape:
                ShowGlyph(0x1B);
                [[fallthrough]];
            case Action::kBrokenControl:
                phase = Phase::kText;
                continue;
        }
        return;
    }
}

bool IsPlainGlyph(uint8_t byte) {
    return kSteps[static_cast<int>(Phase::kText)][byte].action == Action::kGlyph;
}

// The glyphs from p on that fit the cursor's row before its last column, stored in one loop;
// the glyph in the last column goes through ShowGlyph for the driver's wrap. The position after
// the glyphs shown.
[[gnu::always_inline]] inline const uint8_t* ShowGlyphsInRow(const uint8_t* p,
                                                              const uint8_t* end) {
    const int col = screen.cursorCol;
    if (screen.cursorRow >= screen.rows || col + 1 >= screen.cols) {
        ShowGlyph(*p);
        return p + 1;
    }
    tty::Cell* cell = &screen.At(screen.cursorRow, col);
    const tty::Cell* const rowLast = cell + (screen.cols - 1 - col);
    // Each cell as one 32-bit store of its bytes in order (ch, attr, held 0): a Cell built
    // from the byte costs a partial register write a glyph.
    static_assert(std::endian::native == std::endian::little);
    const uint32_t attribute = uint32_t{driver.state.attribute} << 8;
    for (; p < end && cell < rowLast && IsPlainGlyph(*p); ++p, ++cell) {
        *cell = std::bit_cast<tty::Cell>(*p | attribute);
    }
    screen.cursorCol = static_cast<int>(cell - &screen.At(screen.cursorRow, 0));
    if (screen.cursorCol > col) MendWideEdges(screen.cursorRow, col, screen.cursorCol - 1);
    return p;
}

// Whether console bytes are copied: to the test tap, or to a redirected standard output.
bool Copying() {
    return tap != nullptr || consoleMirrored;
}

// Out of line, so that the per-byte path keeps its registers free of the string's growth.
[[gnu::noinline, gnu::cold]] void CopyBytes(const uint8_t* bytes, size_t length) {
    if (tap) tap->append(reinterpret_cast<const char*>(bytes), length);
    MirrorConsoleText(bytes, length);
}

}  // namespace

namespace ansi {

namespace {

// What a typed call does first and last: the byte parser's sequence ends, as the typed
// sequence's ESC would end it, and the sequence is copied.
void EndParse() {
    if (driver.phase != Phase::kText) {
        Dispatch(0x1B);
        driver.phase = Phase::kText;
    }
}

// The sequence, its ESC first.
void Copy(std::string_view text) {
    constexpr uint8_t kEsc = 0x1B;
    CopyBytes(&kEsc, 1);
    CopyBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Done(std::string_view text) {
    ++screen.changes;
    if (Copying()) [[unlikely]]
        Copy(text);
}

}  // namespace

void SelectRendition(const int* params, int count, std::string_view text) {
    EndParse();
    ApplySgrList(params, count);
    Done(text);
}

void EraseInDisplay(int mode, std::string_view text) {
    EndParse();
    pc::EraseInDisplay(mode);
    Done(text);
}

void EraseInLine(int mode, std::string_view text) {
    EndParse();
    pc::EraseInLine(mode);
    Done(text);
}

void MoveCursor(int row, int column, std::string_view text) {
    EndParse();
    MoveCursorTo(std::max(row, 1) - 1, std::max(column, 1) - 1);
    Done(text);
}

void Ignore(std::string_view text) {
    EndParse();
    Done(text);
}

void SetAttribute(uint8_t attribute) {
    EndParse();
    driver.rendition =
        Rendition{static_cast<uint8_t>(attribute & 7), static_cast<uint8_t>(attribute >> 4 & 7),
                  static_cast<uint8_t>(attribute & (kBold | kBlink))};
    driver.state.attribute = AttributeOf(driver.rendition);
    ++screen.changes;
    if (!Copying()) return;
    Copy("[0m");
    char colours[16];
    const int length =
        std::snprintf(colours, sizeof colours, "[%d;%dm", 30 + tty::AnsiColourOfPc(attribute),
                      40 + tty::AnsiColourOfPc(attribute >> 4));
    Copy({colours, static_cast<size_t>(length)});
    if (attribute & 0x08) Copy("[1m");
    if (attribute & 0x80) Copy("[5m");
}

void ResetAttributes() {
    SelectRendition(nullptr, 0, "[0m");
}

void SetWrap(bool on) {
    EndParse();
    driver.state.wrap = on;
    Done(on ? "[=7h" : "[=7l");
}

void Clear() {
    EraseInDisplay(2, "[2J");
}

}  // namespace ansi

void DosConsoleOutput(uint8_t byte) {
    Dispatch(byte);
    ++screen.changes;
    if (Copying()) [[unlikely]]
        CopyBytes(&byte, 1);
}

void DosConsoleOutputText(const uint8_t* text, size_t length) {
    const uint8_t* const end = text + length;
    for (const uint8_t* p = text; p < end;) {
        if (driver.phase == Phase::kText && IsPlainGlyph(*p)) {
            p = ShowGlyphsInRow(p, end);
        } else {
            Dispatch(*p++);
        }
    }
    screen.changes += length;
    if (Copying()) [[unlikely]]
        CopyBytes(text, length);
}

void DosConsoleOutputCell(uint32_t scalar, int columns) {
    const uint16_t held = tty::HoldCharacter(scalar, columns);
    if (held == 0) {
        for (int i = 0; i < columns; ++i) ShowGlyph(tty::kHeldCharacterByte);
    } else if (columns == 2) {
        ShowWideCell(held);
    } else {
        ShowCell(tty::Cell{tty::kHeldCharacterByte, driver.state.attribute, held});
    }
    ++screen.changes;
    if (Copying()) {
        uint8_t bytes[2];
        const int count = kanji::HeldCharacterSjis(scalar, bytes);
        CopyBytes(bytes, static_cast<size_t>(count));
    }
}

void DosConsoleJoinMark(int row, int col, uint32_t mark) {
    if (row < 0 || row >= screen.rows || col < 0 || col >= screen.cols) return;
    tty::Cell* cells = screen.rowCells[row];
    int start = 0;
    for (int width; start + (width = tty::CharacterCells(cells, start, screen.cols)) <= col;)
        start += width;
    tty::Cell& cell = cells[start];
    if (cell.held == tty::kHeldRightHalf) cell = tty::Cell{' ', cell.attr};
    cell.held = tty::HoldWithMark(cell.held, mark);
    ++screen.changes;
}

bool AnsiDriverInstalled() {
    return driver.installed;
}
void SetAnsiDriverInstalled(bool installed) {
    driver.installed = installed;
}

AnsiDriverState AnsiDriverSnapshot() {
    return driver.state;
}

void TapConsoleOutput(std::string* sink) {
    tap = sink;
}

void ResetAnsiDriver() {
    const bool installed = driver.installed;
    driver = Driver{};
    driver.installed = installed;
}

}  // namespace pc
