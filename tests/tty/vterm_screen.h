// A real terminal emulator (libvterm) to hold this terminal's screens against: feed bytes, read
// cells, the cursor, its answers, what else it was told, and the lines it pushed to its
// scrollback.
#pragma once

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host_test {

class VtermScreen {
  public:
    using Line = std::vector<VTermScreenCell>;

    // altScreen: CSI ? 1047 and ? 1049 switch screens (off, libvterm draws on the one screen).
    VtermScreen(int rows, int cols, bool altScreen = false) : vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &VtermScreen::SetTermProp;
        callbacks_.sb_pushline = &VtermScreen::PushLine;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        if (altScreen) vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        propsAtStart_ = props_;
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
    // What the terminal sent back (reports, answers) since the last call.
    std::string Answers() {
        char buffer[256];
        const size_t n = vterm_output_read(vt_, buffer, sizeof buffer);
        return std::string(buffer, n);
    }
    // What else the program changed since the start, beside the cells and the cursor's
    // visibility: a title, a reversed screen, a cursor shape, mouse reports; empty when nothing.
    std::string ChangedProperty() const {
        for (const auto& [name, value] : props_) {
            const auto before = propsAtStart_.find(name);
            if (before == propsAtStart_.end() || before->second != value) return name;
        }
        return "";
    }
    // The lines that scrolled off the top into the scrollback, oldest first.
    const std::vector<Line>& Scrollback() const { return scrollback_; }
    void ForgetScrollback() { scrollback_.clear(); }

  private:
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        std::map<std::string, std::string>& props = self->props_;
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                self->cursorVisible_ = value->boolean != 0;
                break;
            case VTERM_PROP_ALTSCREEN:
                break;  // seen in the cells
            case VTERM_PROP_REVERSE:
                props["reverse screen"] = std::to_string(value->boolean);
                break;
            case VTERM_PROP_MOUSE:
                props["mouse reports"] = std::to_string(value->number);
                break;
            case VTERM_PROP_TITLE:
            case VTERM_PROP_ICONNAME:
                props["title"] = value->string ? value->string : "";
                break;
            case VTERM_PROP_CURSORBLINK:
                props["cursor shape"] += std::to_string(value->boolean);
                break;
            default:
                props["cursor shape"] = std::to_string(value->number);
                break;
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
    std::map<std::string, std::string> props_, propsAtStart_;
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
