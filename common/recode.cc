/*
 * Recodes a buffer in place, byte for byte, through one of two tables, loading them first if
 * needed.
 */
#include "common/recode.h"

#include "common/code_tables.h"

namespace common {
namespace {

void EnsureTablesLoaded() {
  if (!TablesLoaded) {
    LoadCodeTables();
    TablesLoaded = true;
  }
}

void Recode(const CodeTable& table, io::ByteString& buffer) {
  // Any byte value can be an index, so the table needs 256 entries.
  for (std::uint8_t& byte : buffer.bytes()) byte = table[byte];
}

}  // namespace

void RecodeToWin1251(io::ByteString& buffer) {
  EnsureTablesLoaded();
  Recode(Cp866ToWin1251, buffer);
}

void RecodeToCp866(io::ByteString& buffer) {
  EnsureTablesLoaded();
  Recode(Win1251ToCp866, buffer);
}

}  // namespace common
