#ifndef RECODING_CODE_TABLES_H_
#define RECODING_CODE_TABLES_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace recoding {

// One item of the tables' source list: the entry's index and the byte that replaces it.
struct CodePair {
  std::uint8_t index;
  std::uint8_t value;
};

// A byte map indexed by a byte value, each entry holding the replacing byte.
using CodeTable = std::array<std::uint8_t, 256>;

inline constexpr std::size_t kCodePairCount = 510;

// The source of both tables: 255 pairs for Win1251ToCp866, then 255 for Cp866ToWin1251, each
// run with the indexes 1, 2, ..., 255 in order. Entry 0 has no pair.
extern const std::array<CodePair, kCodePairCount> CodePairs;

// windows-1251 byte to cp866 byte, and cp866 byte to windows-1251 byte. Both hold only zeros
// until LoadCodeTables fills them; entry 0 stays 0 for good.
extern CodeTable Win1251ToCp866;
extern CodeTable Cp866ToWin1251;

// Set by the recoders right after their call of LoadCodeTables; false at program start.
extern bool TablesLoaded;

// Fills entries 1 to 255 of both tables from CodePairs, taken in list order in one pass: the
// k-th pair of a run fills entry k, its index number is dropped. Neither reads nor sets
// TablesLoaded. Has no failure path.
void LoadCodeTables();

}  // namespace recoding

#endif  // RECODING_CODE_TABLES_H_
