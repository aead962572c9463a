#include "recoding/recode.h"

#include "recoding/byte_lookup.h"
#include "recoding/code_tables.h"

namespace recoding {
namespace {

void EnsureTablesLoaded() {
  if (!TablesLoaded) {
    LoadCodeTables();
    TablesLoaded = true;
  }
}

// The table is read at every call, one lookup per byte, by the vector kernel of this processor.
void Recode(const CodeTable& table, std::span<std::uint8_t> buffer) { LookupBytes(table, buffer); }

}  // namespace

void RecodeToWin1251(std::span<std::uint8_t> buffer) {
  EnsureTablesLoaded();
  Recode(Cp866ToWin1251, buffer);
}

void RecodeToCp866(std::span<std::uint8_t> buffer) {
  EnsureTablesLoaded();
  Recode(Win1251ToCp866, buffer);
}

}  // namespace recoding
