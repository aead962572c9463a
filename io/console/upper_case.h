#ifndef IO_CONSOLE_UPPER_CASE_H_
#define IO_CONSOLE_UPPER_CASE_H_

#include <array>
#include <cstdint>

namespace io::console {

// A byte pair of UpperCasePairs: UpperCase turns `lower` into `upper`.
struct CasePair {
  std::uint8_t lower;
  std::uint8_t upper;
};

// The upper-casing of bytes 0x80 to 0xFF, as this system has always done it, lower byte to
// upper byte. It is not cp866's own case mapping: 0x98 (capital Sha) becomes 0x59 ("Y"), 0xA6
// becomes "A", 0xA7 becomes "O", and several lower letters become box-drawing bytes. Listed in
// the order of the lower bytes; no byte is the lower byte of two pairs.
// clang-format off
inline constexpr std::array<CasePair, 32> kUpperCasePairs = {{
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
    {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
    {0x97, 0xEB}, {0x98, 0x59}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0},
    {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0xC7}, {0xE4, 0xE5},
    {0xE7, 0xE8}, {0xEC, 0xED},
}};
// clang-format on

static_assert(
    [] {
      for (std::size_t i = 0; i < kUpperCasePairs.size(); ++i) {
        if (kUpperCasePairs[i].lower < 0x80) return false;
        if (i > 0 && kUpperCasePairs[i - 1].lower >= kUpperCasePairs[i].lower) return false;
      }
      return true;
    }(),
    "UpperCasePairs: lower bytes of 0x80 and more, strictly ascending (so none twice)");

}  // namespace io::console

#endif  // IO_CONSOLE_UPPER_CASE_H_
