// A real terminal emulator (libvterm) for the renderer's output: feed bytes, read cells.
#pragma once

#include <vterm.h>

#include <string_view>

namespace host_test {

// Runs terminal output through a libvterm instance and reports what would stand on the screen.
// Feed changes the emulator's state; CellAt and Cursor query it on demand, while cursor visibility
// arrives by callback and is kept here.
class VtermScreen {
  public:
    VtermScreen(int rows, int cols) : vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &VtermScreen::SetTermProp;
        // Hands libvterm the addresses of callbacks_ and this object, so both must stay put while
        // vt_ lives; copying would also free vt_ twice. Set before the reset, so that properties
        // the reset reports reach SetTermProp.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermScreen() { vterm_free(vt_); }
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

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

  private:
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            static_cast<VtermScreen*>(user)->cursorVisible_ = value->boolean != 0;
        }
        return 1;
    }

    VTerm* vt_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    bool cursorVisible_ = true;
};

}  // namespace host_test
