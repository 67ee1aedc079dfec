// Reads the headless PC's screen back as text lines, for tests that check printed messages.
#pragma once

#include <string>
#include <vector>

#include "pc/screen.h"

namespace testing_support {

// Every row as text with its trailing blanks removed; trailing empty rows dropped.
inline std::vector<std::string> ScreenLines() {
    std::vector<std::string> lines;
    for (int row = 0; row < pc::screen.rows; ++row) {
        std::string text;
        for (int col = 0; col < pc::screen.cols; ++col) text += char(pc::screen.At(row, col).ch);
        text.erase(text.find_last_not_of(' ') + 1);
        lines.push_back(text);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace testing_support
