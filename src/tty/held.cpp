#include "tty/held.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "kanji/cp932_table.h"
#include "kanji/sjis.h"

namespace tty {
namespace {

struct HeldTable {
    std::vector<HeldCharacter> entries;
    std::unordered_map<std::u32string, uint16_t> references;  // by Key
};

HeldTable& Table() {
    static HeldTable table;
    return table;
}

std::u32string Key(const HeldCharacter& held) {
    std::u32string key{static_cast<char32_t>(held.base), static_cast<char32_t>(held.columns)};
    for (int i = 0; i < held.markCount; ++i) key += static_cast<char32_t>(held.marks[i]);
    return key;
}

// The reference to an entry equal to held, made if there is none yet; 0 when the table is
// full.
uint16_t Reference(const HeldCharacter& held) {
    HeldTable& table = Table();
    const std::u32string key = Key(held);
    if (const auto found = table.references.find(key); found != table.references.end())
        return found->second;
    if (table.entries.size() == kHeldReferences) return 0;
    const auto reference = static_cast<uint16_t>(kFirstHeldReference + table.entries.size());
    table.entries.push_back(held);
    table.references.emplace(key, reference);
    return reference;
}

}  // namespace

uint16_t HoldCharacter(uint32_t scalar, int columns) {
    const bool surrogate = scalar >= kFirstHeldReference && scalar <= kHeldRightHalf;
    if (scalar < kanji::kBmpEnd && !surrogate && kanji::BmpColumns(scalar) == columns)
        return static_cast<uint16_t>(scalar);
    HeldCharacter held;
    held.base = scalar;
    held.columns = static_cast<uint8_t>(columns);
    return Reference(held);
}

uint16_t HoldWithMark(uint16_t held, uint32_t mark) {
    HeldCharacter joined = held ? HeldCharacterOf(held) : HeldCharacter{};
    if (joined.markCount == kMostMarks) return held;
    joined.marks[joined.markCount++] = mark;
    const uint16_t reference = Reference(joined);
    return reference ? reference : held;
}

HeldCharacter HeldCharacterOf(uint16_t held) {
    if (IsHeldReference(held)) return Table().entries[held - kFirstHeldReference];
    HeldCharacter direct;
    direct.base = held;
    direct.columns = static_cast<uint8_t>(kanji::BmpColumns(held));
    return direct;
}

bool HeldReferenceIsWide(uint16_t held) {
    const HeldCharacter& character = Table().entries[held - kFirstHeldReference];
    return character.base != 0 && character.columns == 2;
}

int CharacterCells(const Cell* row, int col, int cols) {
    const Cell& cell = row[col];
    const bool last = col + 1 >= cols;
    if (cell.held == 0 || (cell.held != kHeldRightHalf && HeldCharacterOf(cell.held).base == 0)) {
        return !last && row[col + 1].held == 0 && kanji::IsSjisLead(cell.ch) &&
                       kanji::IsSjisTrail(row[col + 1].ch)
                   ? 2
                   : 1;
    }
    return IsHeldLeftHalf(cell) && !last && row[col + 1].held == kHeldRightHalf ? 2 : 1;
}

}  // namespace tty
