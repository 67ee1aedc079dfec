// The terminal on a headless PC, set up as start-up leaves it before the session: the screen
// measured into SessionConfig, the driver's own wrap off, ScrollRegion the whole screen as
// the BIOS gives it, the default tab stops, the cursor shown, the interpreter at rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "term/console.h"

namespace term_test {

// The settings the terminal reads, linked into termLink by StartTerminal.
struct Settings {
    uint16_t LastRow;
    uint16_t Columns;
    uint16_t KanjiCode;
    uint16_t AmbiguousWide;  // 0 as StartTerminal leaves it
    uint16_t SetTitle;       // 0 as StartTerminal leaves it
};
extern Settings settings;

void StartTerminal(int rows = 25, int cols = 80, uint16_t kanjiCode = 0);

// What the terminal sent to the host since the last ClearSent: all of it, and the sends one by
// one separated by separator.
std::string& Sent();
std::string SentWrites(const char* separator = "|");
void ClearSent();
// From now on what the terminal gives the session log is kept, for Logged().
void CaptureLog();
// What the terminal gave the session log since CaptureLog.
const std::string& Logged();

void Feed(std::string_view bytes);
// The same bytes through TermPutBytes in one call.
void FeedRuns(std::string_view bytes);
// Each way of feeding the interpreter, for a test that must hold for both.
constexpr void (*kFeeds[])(std::string_view) = {Feed, FeedRuns};
// "\x1b[" followed by the text.
std::string Csi(std::string_view text);

// The characters of a screen row (1-based), trailing blanks dropped.
std::string RowText(int row);
uint8_t CellChar(int row, int column);  // 1-based
// The character held in the cell (1-based), 0 for none and for the right half of a wide one.
uint32_t CellScalar(int row, int column);
// The combining marks joined to the cell's character.
std::u32string CellMarks(int row, int column);
uint8_t CellAttr(int row, int column);
CursorPos Cursor();
void PutCursor(int row, int column);

// Collects every byte written through DOS console output while it lives.
class ConsoleTap {
  public:
    ConsoleTap();
    ~ConsoleTap();
    ConsoleTap(const ConsoleTap&) = delete;
    ConsoleTap& operator=(const ConsoleTap&) = delete;
    const std::string& bytes() const { return bytes_; }
    void clear() { bytes_.clear(); }

  private:
    std::string bytes_;
};

}  // namespace term_test
