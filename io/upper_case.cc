#include "io/upper_case.h"

#include <array>
#include <cstdint>

#include "io/console.h"

namespace io {
namespace {

// UpperCase as one lookup per byte: a to z and the pairs' lower bytes mapped, the rest as is.
constexpr std::array<std::uint8_t, 256> kUpperCaseTable = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = static_cast<std::uint8_t>(byte);
  }
  for (int byte = 'a'; byte <= 'z'; ++byte) {
    table[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte - 0x20);
  }
  for (const CasePair& pair : kUpperCasePairs) table[pair.lower] = pair.upper;
  return table;
}();

}  // namespace

ByteString UpperCase(const ByteString& text) {
  ByteString upper = text;
  for (std::uint8_t& byte : upper.bytes()) byte = kUpperCaseTable[byte];
  return upper;
}

}  // namespace io
