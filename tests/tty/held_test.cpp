// The held values of cells: BMP characters stand as themselves, the rest as references into
// one table that keeps each sequence once, within its bound.
#include "tty/held.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Held, BmpCharactersStandAsThemselvesTheRestAsReferences) {
    EXPECT_EQ(tty::HoldCharacter(0x2192, 1), 0x2192);  // an arrow
    EXPECT_EQ(tty::HoldCharacter(0xAC00, 2), 0xAC00);  // Hangul
    const uint16_t smile = tty::HoldCharacter(0x1F642, 2);
    EXPECT_GE(smile, tty::kFirstHeldReference);
    EXPECT_LT(smile, tty::kHeldRightHalf);
    EXPECT_EQ(tty::HoldCharacter(0x1F642, 2), smile);  // kept once
    EXPECT_EQ(tty::HeldCharacterOf(smile).base, 0x1F642u);
    EXPECT_EQ(tty::HeldCharacterOf(smile).columns, 2);
    EXPECT_TRUE(tty::IsHeldLeftHalf(tty::Cell{'?', 7, smile}));
    EXPECT_FALSE(tty::IsHeldLeftHalf(tty::Cell{'?', 7, 0x2192}));
    // A BMP character in other columns than its own needs an entry too.
    EXPECT_GE(tty::HoldCharacter(0x2192, 2), tty::kFirstHeldReference);
}

TEST(Held, MarksJoinInOrderUpToTheBound) {
    uint16_t held = 0;  // the cell's own byte
    for (uint32_t mark = 0x0301; mark < 0x0301 + tty::kMostMarks; ++mark) {
        held = tty::HoldWithMark(held, mark);
        const tty::HeldCharacter character = tty::HeldCharacterOf(held);
        EXPECT_EQ(character.base, 0u);
        ASSERT_EQ(character.markCount, mark - 0x0300);
        EXPECT_EQ(character.marks[character.markCount - 1], mark);
    }
    EXPECT_EQ(tty::HoldWithMark(held, 0x0320), held);  // one more is dropped
    EXPECT_EQ(tty::HoldWithMark(0, 0x0301), tty::HoldWithMark(0, 0x0301));
    const tty::HeldCharacter wide = tty::HeldCharacterOf(tty::HoldWithMark(0xAC00, 0x0301));
    EXPECT_EQ(wide.base, 0xAC00u);
    EXPECT_EQ(wide.columns, 2);
}

// A full table holds nothing new: a new character gets 0 and a new mark leaves the cell as it
// was, while what it holds keeps its meaning. In a child process, which fills its own table.
TEST(Held, AFullTableHoldsNothingNew) {
    EXPECT_EXIT(
        {
            const uint16_t first = tty::HoldCharacter(0x20000, 2);
            uint32_t scalar = 0x20001;
            while (tty::HoldCharacter(scalar, 2) != 0) ++scalar;
            const bool full = scalar - 0x20000 <= tty::kHeldReferences &&
                              tty::HoldCharacter(scalar + 1, 1) == 0 &&
                              tty::HoldWithMark(first, 0x0301) == first &&
                              tty::HoldCharacter(0x20000, 2) == first &&
                              tty::HeldCharacterOf(first).base == 0x20000 &&
                              tty::HoldCharacter(0x2192, 1) == 0x2192;
            std::exit(full ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
