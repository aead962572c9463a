#ifndef RECODING_RECODE_H_
#define RECODING_RECODE_H_

#include <cstdint>
#include <span>

namespace recoding {

// Recode `buffer` in place, one byte at a time, through the system's own tables: every byte is
// replaced by its table entry, and the length never changes. The first call of either recoder
// in a run fills both tables (LoadCodeTables) and sets TablesLoaded, even for an empty buffer.
// No failure path.
void RecodeToWin1251(std::span<std::uint8_t> buffer);  // cp866 into windows-1251 (Cp866ToWin1251)
void RecodeToCp866(std::span<std::uint8_t> buffer);    // windows-1251 into cp866 (Win1251ToCp866)

}  // namespace recoding

#endif  // RECODING_RECODE_H_
