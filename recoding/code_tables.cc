#include "recoding/code_tables.h"

#include <span>

namespace recoding {
namespace {

// The upper halves of both maps, entries 128 to 255, sixteen to a row. Each row is commented
// with the index of its first entry; the entry for (first index + n) stands in column n.
// These values are the published grids, byte for byte.
using UpperHalf = std::array<std::uint8_t, 128>;

// windows-1251 byte to cp866 byte. Typographic marks become ASCII look-alikes, the dagger,
// double dagger, broken bar and not sign become box-drawing shapes, the bullet, section sign
// and pilcrow become the control bytes that the DOS screen font draws as those glyphs, and
// the 24 bytes cp866 has nothing for become the underscore 95.
// clang-format off
constexpr UpperHalf kWin1251ToCp866Upper = {
     95,  95,  39,  95,  34,  58, 197, 216,  95,  37,  95,  60,  95,  95,  95,  95,  // 128
     95,  39,  39,  34,  34,   7,  45,  45,  95,  84,  95,  62,  95,  95,  95,  95,  // 144
    255, 246, 247,  95, 253,  95, 179,  21, 240,  99, 242,  60, 191,  45,  82, 244,  // 160
    248,  43,  95,  95,  95, 231,  20, 250, 241, 252, 243,  62,  95,  95,  95, 245,  // 176
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,  // 192
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,  // 208
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,  // 224
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,  // 240
};
// clang-format on

// cp866 byte to windows-1251 byte. The 48 shade, block and box-drawing bytes 176 to 223
// become eight look-alikes (- + broken bar, not sign, L, T, =, and the letter 227 for the
// corners 201 and 214); no byte but 95 becomes the underscore.
// clang-format off
constexpr UpperHalf kCp866ToWin1251Upper = {
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,  // 128
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,  // 144
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,  // 160
     45,  45,  45, 166,  43, 166, 166, 172, 172, 166, 166, 172,  45,  45,  45, 172,  // 176
     76,  43,  84,  43,  45,  43, 166, 166,  76, 227, 166,  84, 166,  61,  43, 166,  // 192
    166,  84,  84,  76,  76,  45, 227,  43,  43,  45,  45,  45,  45, 166, 166,  45,  // 208
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,  // 224
    168, 184, 170, 186, 175, 191, 161, 162, 176, 149, 183, 118, 185, 164, 166, 160,  // 240
};
// clang-format on

// The lower halves, entries 1 to 127, are the identity, except three cp866 control bytes that
// the DOS screen font draws as glyphs windows-1251 has: 15 (sun, shown as the currency sign),
// 20 (pilcrow) and 21 (section sign).
struct LowerException {
  std::uint8_t index;
  std::uint8_t value;
};
constexpr std::array<LowerException, 3> kCp866ToWin1251Lower = {{{15, 164}, {20, 182}, {21, 167}}};

constexpr std::uint8_t LowerValue(std::uint8_t index, std::span<const LowerException> exceptions) {
  for (const LowerException& e : exceptions) {
    if (e.index == index) return e.value;
  }
  return index;
}

// Lays one run of 255 pairs, indexes 1 to 255, into `pairs` from position `at`.
constexpr void AddRun(std::array<CodePair, kCodePairCount>& pairs, std::size_t at,
                      std::span<const LowerException> lower, const UpperHalf& upper) {
  for (unsigned k = 1; k <= 255; ++k) {
    const auto index = static_cast<std::uint8_t>(k);
    pairs[at + k - 1] = {index, k < 128 ? LowerValue(index, lower) : upper[k - 128]};
  }
}

constexpr std::array<CodePair, kCodePairCount> MakeCodePairs() {
  std::array<CodePair, kCodePairCount> pairs{};
  AddRun(pairs, 0, {}, kWin1251ToCp866Upper);
  AddRun(pairs, 255, kCp866ToWin1251Lower, kCp866ToWin1251Upper);
  return pairs;
}

constexpr std::array<CodePair, kCodePairCount> kCodePairs = MakeCodePairs();

// What the fill relies on: two runs of 255 pairs, indexes 1 to 255 in order, no value 0.
constexpr bool PairsAreWellFormed() {
  for (std::size_t i = 0; i < kCodePairs.size(); ++i) {
    if (kCodePairs[i].index != i % 255 + 1) return false;
    if (kCodePairs[i].value == 0) return false;
  }
  return true;
}
static_assert(kCodePairs.size() == 2 * 255);
static_assert(PairsAreWellFormed());

}  // namespace

const std::array<CodePair, kCodePairCount> CodePairs = kCodePairs;

CodeTable Win1251ToCp866{};
CodeTable Cp866ToWin1251{};
bool TablesLoaded = false;

void LoadCodeTables() {
  auto next = CodePairs.begin();
  // The entry is chosen by the count k, not by the pair's index number; in CodePairs the
  // two are always equal.
  for (CodeTable* table : {&Win1251ToCp866, &Cp866ToWin1251}) {
    for (std::size_t k = 1; k <= 255; ++k, ++next) (*table)[k] = next->value;
  }
}

}  // namespace recoding
