// What the tests of the local commands share: the keystrokes they type, the prompt row they
// read, and a key script that hands out one group of keystrokes each time a read finds the
// keyboard buffer empty, capturing the prompt row and the cursor shape at each of those waits.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/screen.h"

namespace local_test {

constexpr uint16_t kSpace = 0x3920;
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kStartupShape = 0x0D0E;  // the cursor shape at start-up in these tests
constexpr int kPromptRow = 25;

// The characters of the prompt row, trailing blanks dropped.
inline std::string PromptRowText() {
    std::string text;
    for (int c = 0; c < pc::screen.cols; ++c)
        text += static_cast<char>(pc::screen.At(kPromptRow - 1, c).ch);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

struct KeyScript {
    std::deque<std::vector<uint16_t>> groups;
    std::vector<std::string> rowsSeen;
    std::vector<uint16_t> shapesSeen;

    void Clear() {
        groups.clear();
        rowsSeen.clear();
        shapesSeen.clear();
    }
};

// The one script of a test process; its hook goes to pc::SetKeyWaitHook.
inline KeyScript& Keys() {
    static KeyScript keys;
    return keys;
}

inline void NextKeys() {
    KeyScript& keys = Keys();
    keys.rowsSeen.push_back(PromptRowText());
    keys.shapesSeen.push_back(pc::screen.cursorShape);
    if (keys.groups.empty()) return;
    for (uint16_t key : keys.groups.front()) pc::PushKey(key);
    keys.groups.pop_front();
}

inline void Script(std::initializer_list<std::vector<uint16_t>> groups) {
    Keys().groups.assign(groups.begin(), groups.end());
}

}  // namespace local_test
