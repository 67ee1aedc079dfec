// What a screen cell holds beyond its byte (Cell::held): a character the PC's code page 932
// bytes cannot show, kept whole, and the combining marks joined to a cell's character. The
// field is 16 bits, so that a cell stays four bytes: a BMP scalar stands in it as itself; a
// scalar beyond the BMP, and any character with marks, stands as a reference to an entry of
// one table that lives as long as the program. The table keeps each sequence once and never
// changes an entry, so a reference means the same on the screen, in its scrolled-off lines
// and in the renderer's last frame; when it is full, new sequences are not held (below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kanji/cp932_table.h"
#include "tty/frame.h"

namespace tty {

// The references take the surrogate code points, which are no characters: 0xD800 up to the
// last, which marks the right half of a held character two columns wide.
constexpr uint16_t kFirstHeldReference = 0xD800;
constexpr uint16_t kHeldRightHalf = 0xDFFF;
constexpr size_t kHeldReferences = kHeldRightHalf - kFirstHeldReference;
// The combining marks a cell holds at most; a further one is dropped.
constexpr int kMostMarks = 4;

struct HeldCharacter {
    // The character, or 0 for the one the cell's own bytes show (marks joined to it).
    uint32_t base = 0;
    uint8_t columns = 1;  // the base's: 2 takes the next cell as its right half
    uint8_t markCount = 0;
    uint32_t marks[kMostMarks] = {};
};

// The held value of a character of columns 1 or 2; 0 when the table is full.
uint16_t HoldCharacter(uint32_t scalar, int columns);
// The held value of a cell that holds held (0: only its bytes) with one more mark after its
// marks; held itself when the cell has kMostMarks already or the table is full.
uint16_t HoldWithMark(uint16_t held, uint32_t mark);
// What a held value (neither 0 nor kHeldRightHalf) stands for.
HeldCharacter HeldCharacterOf(uint16_t held);

inline bool IsHeldReference(uint16_t held) {
    return held >= kFirstHeldReference && held < kHeldRightHalf;
}
// Whether a reference is to a character two columns wide.
bool HeldReferenceIsWide(uint16_t held);
// Whether a held value (neither 0 nor kHeldRightHalf) is a character two columns wide. Asked
// at every cell written next to a held one: inline, a BMP scalar by its columns alone.
inline bool HeldIsWide(uint16_t held) {
    return IsHeldReference(held) ? HeldReferenceIsWide(held) : kanji::BmpColumns(held) == 2;
}
// A cell holding the left half of a held character two columns wide.
inline bool IsHeldLeftHalf(const Cell& cell) {
    return cell.held != 0 && cell.held != kHeldRightHalf && HeldIsWide(cell.held);
}

// The cells of the character that starts at col of a row of cols cells, as the renderer
// draws it: 2 for a held wide character with its right half after it and for a Shift-JIS
// lead and trail byte, else 1.
int CharacterCells(const Cell* row, int col, int cols);

}  // namespace tty
