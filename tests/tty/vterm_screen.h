// A real terminal emulator (libvterm) for the renderer's output: feed bytes, read cells, and
// the lines it pushed to its scrollback.
#pragma once

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace host_test {

class VtermScreen {
  public:
    using Line = std::vector<VTermScreenCell>;

    VtermScreen(int rows, int cols) : vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &VtermScreen::SetTermProp;
        callbacks_.sb_pushline = &VtermScreen::PushLine;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermScreen() { vterm_free(vt_); }
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // The window's new size, as a terminal takes it before the program hears of it.
    void Resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }

    VTermScreenCell CellAt(int row, int col) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        return cell;
    }
    VTermPos Cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    bool CursorVisible() const { return cursorVisible_; }
    // The lines that scrolled off the top into the scrollback, oldest first.
    const std::vector<Line>& Scrollback() const { return scrollback_; }
    void ForgetScrollback() { scrollback_.clear(); }

  private:
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            static_cast<VtermScreen*>(user)->cursorVisible_ = value->boolean != 0;
        }
        return 1;
    }
    static int PushLine(int cols, const VTermScreenCell* cells, void* user) {
        static_cast<VtermScreen*>(user)->scrollback_.emplace_back(cells, cells + cols);
        return 1;
    }

    VTerm* vt_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    bool cursorVisible_ = true;
    std::vector<Line> scrollback_;
};

inline bool IsBlank(const VTermScreenCell& cell) {
    return cell.chars[0] == 0 || cell.chars[0] == ' ';
}

// The cell shows the PC attribute's colours (and blinking).
inline void ExpectColours(const VTermScreenCell& cell, uint8_t attr, int row, int col) {
    // The ANSI colour index of each PC colour (blue 1, green 2, red 4).
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int fg = kAnsi[attr & 7] + ((attr & 8) ? 8 : 0);
    const int bg = kAnsi[(attr >> 4) & 7];
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg))
        << "row " << row << " col " << col;
    EXPECT_EQ(cell.fg.indexed.idx, fg) << "row " << row << " col " << col;
    EXPECT_EQ(cell.bg.indexed.idx, bg) << "row " << row << " col " << col;
    EXPECT_EQ(cell.attrs.blink != 0, (attr & 0x80) != 0) << "row " << row << " col " << col;
}

}  // namespace host_test
