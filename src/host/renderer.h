// Draws PC text-screen frames on an ANSI/xterm terminal as UTF-8, by difference from the
// frame drawn last.
#pragma once

#include <string>
#include <vector>

#include "host/frame.h"

namespace host {

class Renderer {
public:
    // The bytes that turn the terminal from the last rendered frame into this one. The first
    // call, a call after Invalidate() and a call with a new size draw the whole screen.
    std::string Render(const Frame& frame);
    void Invalidate();

private:
    std::vector<Cell> last_;
    int rows_ = 0;
    int cols_ = 0;
    int lastCursorRow_ = -1;
    int lastCursorCol_ = -1;
    bool lastCursorVisible_ = true;
    bool valid_ = false;
};

}  // namespace host
