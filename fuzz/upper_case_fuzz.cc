// The upper-casing of keys held against a model of its own: any bytes in, the same number out;
// a to z become A to Z, the 32 lower bytes of the system's case pairs (written out below from
// the published table, not taken from the code) become their upper bytes, every other byte
// stays as it is. So no other byte becomes "Y" or "N", the two answers of the replace prompt.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "io/byte_string.h"
#include "io/console.h"

namespace {

struct Pair {
  std::uint8_t lower;
  std::uint8_t upper;
};

// Lower byte to upper byte, the table's four pairs of columns one after another.
// clang-format off
constexpr std::array<Pair, 32> kPairs = {{
    // first pair of columns
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0xD2},
    // second
    {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7}, {0x8D, 0xDE}, {0x91, 0x92},
    {0x93, 0xE2}, {0x94, 0x99},
    // third
    {0x95, 0xE3}, {0x96, 0xEA}, {0x97, 0xEB}, {0x98, 0x59}, {0x9B, 0x9D}, {0xA0, 0xB5},
    {0xA1, 0xD6},
    // fourth
    {0xA2, 0xE0}, {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0xC7},
    {0xE4, 0xE5}, {0xE7, 0xE8}, {0xEC, 0xED},
}};
// clang-format on

std::uint8_t Upper(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<std::uint8_t>(byte - 0x20);
  for (const Pair& pair : kPairs) {
    if (pair.lower == byte) return pair.upper;
  }
  return byte;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  io::ByteString text;
  for (std::size_t i = 0; i < size && i < 32767; ++i) text.Append(data[i]);
  const io::ByteString upper = io::UpperCase(text);
  FUZZ_CHECK(upper.size() == text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    FUZZ_CHECK(upper[i] == Upper(text[i]));
    if (upper[i] == 'Y') FUZZ_CHECK(text[i] == 'y' || text[i] == 'Y' || text[i] == 0x98);
    if (upper[i] == 'N') FUZZ_CHECK(text[i] == 'n' || text[i] == 'N');
  }
  return 0;
}
