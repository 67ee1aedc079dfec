// Draws PC text-screen frames on an ANSI/xterm terminal as UTF-8, by difference from the
// frame drawn last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tty/frame.h"

namespace tty {

struct Glyph;
struct HeldCharacter;

class Renderer {
  public:
    // The bytes that turn the terminal from the last rendered frame into this one (kept until
    // the next call). The first call, a call after Invalidate() or RenderNotice() and a call
    // with a new frame or window size draw the whole screen.
    const std::string& Render(const Frame& frame);
    // One line of ASCII text at the top of an otherwise blank window, the cursor hidden: what
    // the window shows while it cannot hold the screen.
    const std::string& RenderNotice(std::string_view text, int windowCols);
    // The terminal's contents are unknown (another program drew on it): draw all next time.
    void Invalidate();

  private:
    void BeginFullDraw(const Frame& frame, int windowRows, int windowCols);
    void ScrollOff(const Frame& frame);
    void ScrollWindowUp();
    size_t RowStart(int row) const;  // of the frame's row in last_ and lastCells_
    void DrawRow(const Cell* cells, int row, bool all);
    void DrawGlyph(const Glyph& glyph, const HeldCharacter& marks, int row, int col, uint8_t attr);
    void PlaceCursor(const Frame& frame, bool all);
    void MoveTo(int row, int col);
    void SetPen(uint8_t attr);
    void AppendNumber(int value);

    // The last frame, a ring of rows: the frame's top row starts at row topRow_.
    std::vector<Cell> last_;
    std::vector<uint8_t> lastCells_;  // per cell of last_: the glyph's width at its start, 0 after
    int topRow_ = 0;
    std::string out_;
    int rows_ = 0;
    int cols_ = 0;
    int windowRows_ = 0;
    int windowCols_ = 0;
    // What the terminal holds now: cursor (row < 0 when unknown), pen attribute (kPenUnknown,
    // kPenReset after SGR 0, else the attribute), cursor visibility.
    int termRow_ = -1;
    int termCol_ = -1;
    int pen_ = -1;
    bool lastCursorVisible_ = true;
    bool valid_ = false;
};

}  // namespace tty
