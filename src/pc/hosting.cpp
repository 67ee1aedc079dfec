#include "pc/hosting.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/burst_meter.h"
#include "pc/console_output.h"
#include "pc/dos.h"
#include "pc/hosting_mode.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "tty/clock.h"
#include "tty/keys.h"
#include "tty/renderer.h"
#include "tty/tty.h"
#include "tty/wait.h"
#include "tunables.h"

namespace pc {

namespace {

constexpr int kTerminalFd = STDIN_FILENO;

struct Hosting {
    HostingMode mode = HostingMode::kHeadless;
    tty::Renderer renderer;
    tty::KeyDecoder decoder;
    std::vector<tty::Keystroke> keys;
    uint64_t drawnChanges = ~uint64_t{0};
    uint64_t drawnBells = 0;
    uint64_t lastDrawMs = 0;
    uint64_t lastInputMs = 0;
    int windowRows = 0;
    int windowCols = 0;
    bool followWindow = false;   // the screen takes the window's size
    bool resizePending = false;  // ... once the shift status line is on again
    bool noticeShown = false;
    void (*onResize)() = nullptr;
    std::vector<const tty::Cell*> rowTable;
    std::vector<const tty::Cell*> mouseRowTable;
    std::vector<const tty::Cell*> scrolledTable;
    std::vector<tty::Cell> leftOutLine;
    BurstMeter burst;
    // The lines of a hand-over that takes more than a frame, taken from the screen when it
    // began: they all go, a share a frame (after the line for those left out before them),
    // before any line that scrolled off since, which a burst may hold or drop.
    ScrolledOffLines owed;
    int owedNext = 0;  // the first line not handed over yet
    std::vector<tty::Cell> owedLeftOutLine;
    bool handingOver = false;  // the last frame handed lines over, and more wait for the next
};

Hosting hosting;

void QueueKeys() {
    for (const tty::Keystroke& k : hosting.keys) {
        if (k.key == tty::kMouseKey) {
            const tty::MouseEvent event = tty::UnpackMouseEvent(k.scalar);
            if (!WindowShowsScreenCell(event.row, event.column)) continue;
        }
        PushKey(k.key, k.flags, k.scalar);
    }
    hosting.keys.clear();
}

// Reads what the terminal has typed, if anything, without blocking.
void ReadTerminal() {
    pollfd p{kTerminalFd, POLLIN, 0};
    if (!KeyBufferHasRoom() || poll(&p, 1, 0) <= 0) return;
    uint8_t bytes[256];
    const ssize_t n = read(kTerminalFd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) DosExit(1);  // the terminal hung up: leave as on SIGHUP
    hosting.lastInputMs = tty::NowMs();
    hosting.decoder.Feed(bytes, static_cast<size_t>(n), hosting.keys);
    QueueKeys();
}

int EscapeWaitLeftMs() {
    const uint64_t waitedMs = tty::NowMs() - hosting.lastInputMs;
    return waitedMs < tunables::kEscGapMs ? static_cast<int>(tunables::kEscGapMs - waitedMs) : 0;
}

// A lone ESC that nothing followed in time is the Esc key.
void FlushStaleEscape() {
    if (!hosting.decoder.Pending() || EscapeWaitLeftMs() > 0) return;
    hosting.decoder.Flush(hosting.keys);
    QueueKeys();
}

// Blank: spaces (or NUL) on black, whatever the foreground.
bool RowIsBlank(const tty::Cell* row) {
    return std::all_of(row, row + screen.cols, [](const tty::Cell& cell) {
        return (cell.ch == ' ' || cell.ch == 0) && (cell.attr & 0xF0) == 0;
    });
}

// Something is on the prompt line, or a prompt (the shift status line off) has the cursor on
// it. The console's own line feeds, with the shift status line on, take the cursor to the
// blank bottom row without putting it over the terminal area's last row.
bool PromptLineInUse() {
    const int last = screen.rows - 1;
    return (screen.cursorRow == last && screen.shiftStatus == 0) ||
           !RowIsBlank(screen.rowCells[last]);
}

// The least window the screen can be used in: the terminal area, with the prompt line over
// its last row while in use.
int NeededRows() {
    const int rows = hosting.followWindow
                         ? std::min(tunables::kFollowedWindowMinRows, screen.rows - 1)
                         : screen.rows - 1;
    return std::max(rows, 1);
}

int NeededCols() {
    return hosting.followWindow ? std::min(tunables::kFollowedWindowMinColumns, screen.cols)
                                : screen.cols;
}

// A screen that follows the window gives the terminal area every row of the window (down to
// the least size) and keeps the prompt line in a row below them, drawn over the window's last
// row while in use.
int FollowedScreenRows() {
    return std::max(hosting.windowRows, tunables::kFollowedWindowMinRows) + 1;
}
int FollowedScreenCols() {
    return std::max(hosting.windowCols, tunables::kFollowedWindowMinColumns);
}

// The screen takes the window's size, unless a prompt or local command holds the bottom row:
// it stays as it is until that has finished.
void FollowWindow() {
    if (!hosting.resizePending || screen.shiftStatus == 0) return;
    hosting.resizePending = false;
    const int rows = FollowedScreenRows();
    const int cols = FollowedScreenCols();
    if (rows == screen.rows && cols == screen.cols) return;
    // The prompt line is blank after a resize; a status line still on it must not move into
    // the terminal area of a taller screen.
    FillCells(screen.rowCells[screen.rows - 1], screen.cols, tty::Cell{});
    ResizeScreen(rows, cols);
    if (hosting.onResize) hosting.onResize();
}

// A resize, or a continue after a stop, only notes itself in the signal handler; here, in the
// loop, it takes effect: the window is measured again and redrawn whole (after a stop it may
// have changed, and whatever ran meanwhile drew over it).
void TakeSignalledChanges() {
    const bool continued = tty::ResumeAfterStop();
    if (tty::TakeWindowResized() || continued) {
        int rows = 0;
        int cols = 0;
        if (tty::TerminalSize(rows, cols)) {
            WindowResized(rows, cols);
        } else {
            InvalidateScreen();
        }
    }
    FollowWindow();
}

// The longest of the wordings (longest first) that fits in cols columns, else the last.
std::string LongestFitting(const std::vector<std::string>& wordings, int cols) {
    for (const std::string& wording : wordings) {
        if (static_cast<int>(wording.size()) <= cols) return wording;
    }
    return wordings.back();
}

// Appends the line that stands in the scrollback for the lines a burst left out, a screen
// width of cells.
void AppendLeftOutLine(std::vector<tty::Cell>& lines, uint64_t leftOut) {
    const std::string count = std::to_string(leftOut) + (leftOut == 1 ? " line" : " lines");
    const std::string text = LongestFitting(
        {"[Mivo: " + count + " left out of the scrollback]", "[Mivo: " + count + " left out]"},
        screen.cols);
    const size_t start = lines.size();
    lines.resize(start + static_cast<size_t>(screen.cols), tty::Cell{});
    for (size_t i = 0; i < text.size() && i < static_cast<size_t>(screen.cols); ++i)
        lines[start + i].ch = static_cast<uint8_t>(text[i]);
}

size_t OwedLeft() {
    return static_cast<size_t>(hosting.owed.count - hosting.owedNext);
}

// Lines that left the terminal area wait for the window's scrollback (or the line for those
// left out does).
bool LinesWaiting() {
    return OwedLeft() > 0 || ScrolledOffCount() > 0 || ScrolledOffLeftOut() > 0;
}

// A hand-over of more than a frame's share begins: the screen's lines become owed, and the
// screen keeps those that come from now on apart.
void OweScrolledOff() {
    hosting.owed = TakeScrolledOffLines();
    hosting.owedNext = 0;
}

// The owed lines left, cut or blank-filled to the screen's width after a resize, as the screen
// does with the lines it keeps.
void FitOwedLines() {
    ScrolledOffLines& owed = hosting.owed;
    if (OwedLeft() == 0 || owed.cols == screen.cols) return;
    const auto to = static_cast<size_t>(screen.cols);
    const auto kept = std::min(static_cast<size_t>(owed.cols), to);
    std::vector<tty::Cell> fitted(OwedLeft() * to, tty::Cell{});
    for (size_t i = 0; i < OwedLeft(); ++i) {
        const tty::Cell* line = owed.Line(hosting.owedNext + static_cast<int>(i));
        std::copy_n(line, kept, &fitted[i * to]);
    }
    owed.cells.swap(fitted);
    owed.first = 0;
    owed.count = static_cast<int>(OwedLeft());
    owed.cols = screen.cols;
    hosting.owedNext = 0;
}

// While lines wait in a window that shows the screen: 0 when a hand-over goes on with the next
// frame and nothing holds that frame back (while the terminal still takes the last one, the
// wait watches it for room); the time until a burst's rate is measured again while it holds
// them; else -1.
int HeldLinesWaitMs() {
    if (hosting.noticeShown || !LinesWaiting()) return -1;
    if (hosting.handingOver) return tty::TerminalOutputQueued() ? -1 : 0;
    return hosting.burst.WaitMs(static_cast<int64_t>(tty::NowMs()));
}

// The frame's lines for the scrollback, at most share of them (the line for those left out
// counts as one): the owed lines first, then those the screen keeps, after the line for those
// it left out, when all of them fit; more than fit become owed. True when the screen's went.
bool HandOverScrolledOff(tty::Frame& frame, size_t share) {
    hosting.scrolledTable.clear();
    const auto waiting = static_cast<size_t>(ScrolledOffCount()) + (ScrolledOffLeftOut() > 0);
    if (OwedLeft() == 0 && waiting > share) OweScrolledOff();
    FitOwedLines();
    if (hosting.owed.leftOut > 0) {
        hosting.owedLeftOutLine.clear();
        AppendLeftOutLine(hosting.owedLeftOutLine, hosting.owed.leftOut);
        hosting.scrolledTable.push_back(hosting.owedLeftOutLine.data());
        hosting.owed.leftOut = 0;
    }
    const size_t owed = std::min(OwedLeft(), share);
    for (size_t i = 0; i < owed; ++i)
        hosting.scrolledTable.push_back(hosting.owed.Line(hosting.owedNext + static_cast<int>(i)));
    hosting.owedNext += static_cast<int>(owed);
    const bool screenLines = waiting > 0 && waiting <= share - owed;
    if (screenLines) {
        if (ScrolledOffLeftOut() > 0) {
            hosting.leftOutLine.clear();
            AppendLeftOutLine(hosting.leftOutLine, ScrolledOffLeftOut());
            hosting.scrolledTable.push_back(hosting.leftOutLine.data());
        }
        for (int i = 0; i < ScrolledOffCount(); ++i)
            hosting.scrolledTable.push_back(ScrolledOffLine(i));
    }
    frame.scrolledOff = hosting.scrolledTable.data();
    frame.scrolledOffCount = static_cast<int>(hosting.scrolledTable.size());
    return screenLines;
}

// The sooner of two time-outs (< 0: none).
int SoonerMs(int a, int b) {
    if (a < 0) return b;
    return b < 0 ? a : std::min(a, b);
}

}  // namespace

int WindowRows() {
    return hosting.windowRows;
}

int WindowCols() {
    return hosting.windowCols;
}

void WindowResized(int rows, int cols) {
    hosting.windowRows = rows;
    hosting.windowCols = cols;
    hosting.noticeShown = false;
    InvalidateScreen();
    hosting.resizePending = hosting.followWindow;
    FollowWindow();
}

void DosFollowWindowSize(void (*onResize)()) {
    hosting.onResize = onResize;
    if (hosting.windowRows <= 0 || hosting.windowCols <= 0) return;
    hosting.followWindow = true;
    ResizeScreen(FollowedScreenRows(), FollowedScreenCols());
    InvalidateScreen();
}

bool WindowFrame(std::vector<const tty::Cell*>& rowTable, tty::Frame& frame) {
    const int windowRows = hosting.windowRows > 0 ? hosting.windowRows : screen.rows;
    const int windowCols = hosting.windowCols > 0 ? hosting.windowCols : screen.cols;
    if (windowRows < NeededRows() || windowCols < NeededCols()) return false;
    const int rows = std::min(windowRows, screen.rows);
    const int cols = std::min(windowCols, screen.cols);
    rowTable.assign(screen.rowCells.begin(), screen.rowCells.begin() + rows);
    const bool promptOver = rows < screen.rows && PromptLineInUse();
    if (promptOver) rowTable.back() = screen.rowCells.back();
    frame = tty::Frame{};
    frame.rows = rows;
    frame.cols = cols;
    frame.rowCells = rowTable.data();
    frame.windowRows = windowRows;
    frame.windowCols = windowCols;
    const bool onPromptLine = promptOver && screen.cursorRow == screen.rows - 1;
    frame.cursorRow = onPromptLine ? rows - 1 : screen.cursorRow;
    frame.cursorCol = screen.cursorCol;
    const int shownRows = promptOver ? rows - 1 : rows;
    frame.cursorVisible = (screen.cursorShape & 0x2000) == 0 && screen.cursorCol < cols &&
                          (onPromptLine || screen.cursorRow < shownRows);
    return true;
}

// The window shows the screen from its top left corner, its last row perhaps the prompt line.
bool WindowShowsScreenCell(int row, int column) {
    tty::Frame frame;
    if (!WindowFrame(hosting.mouseRowTable, frame)) return false;
    if (row < 1 || column < 1 || row > frame.rows || column > frame.cols) return false;
    return frame.rowCells[row - 1] == screen.rowCells[row - 1];
}

// The longest wording that fits the window's width: a narrow window still learns the size it
// needs.
std::string WindowNotice() {
    const std::string needed = std::to_string(NeededCols()) + " x " + std::to_string(NeededRows());
    const std::string now =
        std::to_string(hosting.windowCols) + " x " + std::to_string(hosting.windowRows);
    return LongestFitting(
        {
            "Mivo needs a window of " + needed + " or more (this one is " + now +
                "): please enlarge it.",
            "Please enlarge the window to " + needed + " (now " + now + ").",
            "Enlarge to " + needed + " (now " + now + ")",
            "Mivo: " + needed,
        },
        hosting.windowCols);
}

void DosSetMouseReports(int mode) {
    if (OnTerminal()) tty::SetMouseReports(mode);
}

bool consoleMirrored = false;

void SetHostingMode(HostingMode mode) {
    hosting = Hosting{};
    hosting.mode = mode;
    consoleMirrored = mode == HostingMode::kRedirected;
}

HostingMode CurrentHostingMode() {
    return hosting.mode;
}

bool OnTerminal() {
    return hosting.mode == HostingMode::kTerminal;
}

std::string_view RenderWindow(ScrollbackRelease release) {
    std::string_view bytes;
    tty::Frame frame;
    hosting.handingOver = false;
    if (WindowFrame(hosting.rowTable, frame)) {
        const bool all = release == ScrollbackRelease::kAll;
        // A frame takes a bounded share of the lines, so that drawing it never holds the loop
        // long; the rest go with the frames after it, which follow as soon as it has gone out.
        const size_t share = all ? SIZE_MAX : tunables::kScrollbackLinesPerHandOver;
        const bool due = hosting.burst.Due(ScrolledOffEver(), static_cast<int64_t>(tty::NowMs()));
        const bool handOver = all || OwedLeft() > 0 || due;
        const bool screenLines = handOver && HandOverScrolledOff(frame, share);
        bytes = hosting.renderer.Render(frame);
        hosting.noticeShown = false;
        if (screenLines) ForgetScrolledOff();
        if (OwedLeft() == 0) {
            hosting.owed = ScrolledOffLines{};
            hosting.owedNext = 0;
        }
        hosting.handingOver = handOver && LinesWaiting();
    } else if (!hosting.noticeShown) {
        bytes = hosting.renderer.RenderNotice(WindowNotice(), hosting.windowCols);
        hosting.noticeShown = true;
    }
    return bytes;
}

void DrawScreen(ScrollbackRelease release) {
    if (!OnTerminal()) return;
    const bool all = release == ScrollbackRelease::kAll;
    // A frame is drawn against what the terminal has taken: while the last one is still going
    // out, the next waits (a slow terminal shows fewer frames, never stale ones).
    if (all) {
        tty::DrainTerminalOutput();
    } else if (tty::TerminalOutputQueued()) {
        return;
    }
    const bool changed =
        screen.changes != hosting.drawnChanges || screen.bells != hosting.drawnBells;
    if (changed || LinesWaiting()) {
        tty::TerminalWrite(RenderWindow(release));
        if (screen.bells != hosting.drawnBells) tty::TerminalWrite("\a");
        hosting.drawnChanges = screen.changes;
        hosting.drawnBells = screen.bells;
        hosting.lastDrawMs = tty::NowMs();
    }
    if (all) tty::DrainTerminalOutput();
}

void PumpTerminal() {
    if (!OnTerminal()) return;
    DosCheckTermination();
    TakeSignalledChanges();
    tty::FlushTerminalOutput();
    ReadTerminal();
    FlushStaleEscape();
    if (hosting.handingOver || tty::NowMs() - hosting.lastDrawMs >= tunables::kFrameIntervalMs)
        DrawScreen(ScrollbackRelease::kWhenDue);
}

void WaitForTerminal(int timeoutMs, tty::WaitFor what) {
    TakeSignalledChanges();
    DrawScreen(ScrollbackRelease::kWhenDue);
    if (hosting.decoder.Pending()) timeoutMs = SoonerMs(timeoutMs, EscapeWaitLeftMs());
    timeoutMs = SoonerMs(timeoutMs, HeldLinesWaitMs());
    const tty::WaitResult result = tty::WaitForInput(kTerminalFd, timeoutMs, what);
    DosCheckTermination();
    TakeSignalledChanges();
    if (result.terminal) ReadTerminal();
    FlushStaleEscape();
}

void InvalidateScreen() {
    hosting.renderer.Invalidate();
    hosting.drawnChanges = ~uint64_t{0};
}

void MirrorConsoleText(const uint8_t* text, size_t length) {
    if (hosting.mode == HostingMode::kRedirected) std::fwrite(text, 1, length, stdout);
}

}  // namespace pc
