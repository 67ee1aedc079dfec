// A fresh headless PC for each test, with helpers to read the screen model.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "pc/screen.h"

class PcTest : public ::testing::Test {
  protected:
    void SetUp() override { pc::BootHeadless(25, 80); }

    // Characters of a row (1-based), cols from..to inclusive.
    static std::string Row(int row, int from = 1, int to = 80) {
        std::string text;
        for (int c = from; c <= to; ++c)
            text += static_cast<char>(pc::screen.At(row - 1, c - 1).ch);
        return text;
    }
    static uint8_t Attr(int row, int col) { return pc::screen.At(row - 1, col - 1).attr; }
    static void Put(int row, int col, char ch, uint8_t attr) {
        pc::screen.At(row - 1, col - 1) = tty::Cell{static_cast<uint8_t>(ch), attr};
    }
};
