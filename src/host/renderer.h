// Draws PC text-screen frames on an ANSI/xterm terminal as UTF-8, by difference from the
// frame drawn last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/frame.h"

namespace host {

struct Glyph;

class Renderer {
  public:
    // The bytes that turn the terminal from the last rendered frame into this one. The first
    // call, a call after Invalidate() and a call with a new size draw the whole screen.
    std::string Render(const Frame& frame);
    // The terminal's contents are unknown (another program drew on it): draw all next time.
    void Invalidate();

  private:
    void BeginFullDraw(const Frame& frame);
    void DrawRow(const Frame& frame, int row, bool all);
    void DrawGlyph(const Glyph& glyph, int row, int col, uint8_t attr);
    void PlaceCursor(const Frame& frame, bool all);
    void MoveTo(int row, int col);
    void SetPen(uint8_t attr);
    void AppendNumber(int value);

    std::vector<Cell> last_;
    std::vector<uint8_t> lastCells_;  // per cell of last_: the glyph's width at its start, 0 after
    std::vector<uint8_t> rowCells_;   // the same for the row being drawn
    std::string out_;
    int rows_ = 0;
    int cols_ = 0;
    // What the terminal holds now: cursor (row < 0 when unknown), pen attribute (< 0 when
    // unknown), cursor visibility.
    int termRow_ = -1;
    int termCol_ = -1;
    int pen_ = -1;
    bool lastCursorVisible_ = true;
    bool valid_ = false;
};

}  // namespace host
