// The byte lookup's kernel for 64-bit ARM processors (NEON). The build takes this file for an
// AArch64 target.

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "recoding/byte_lookup_kernels.h"

namespace recoding {
namespace {

// The table lookup (tbl) looks 16 bytes up in four registers, 64 entries, and gives 0 for an
// index past them; its extending form (tbx) leaves such a byte as it was. So the map is four
// groups of four registers, and each byte takes one tbl and three tbx, its index lowered by 64
// for each group after the first (an index below the group wraps round past it). NEON is part
// of every AArch64 processor, so there is nothing to test for.
// Built and tested here with a cross compiler under user-mode emulation; not measured.
void LookupNeon(ByteMap map, std::span<std::uint8_t> bytes) {
  const uint8x16x4_t entries_0 = vld1q_u8_x4(map.data());
  const uint8x16x4_t entries_64 = vld1q_u8_x4(map.data() + 64);
  const uint8x16x4_t entries_128 = vld1q_u8_x4(map.data() + 128);
  const uint8x16x4_t entries_192 = vld1q_u8_x4(map.data() + 192);
  const uint8x16_t group = vdupq_n_u8(64);
  std::uint8_t* const data = bytes.data();
  std::size_t i = 0;
  for (; i + 16 <= bytes.size(); i += 16) {
    uint8x16_t index = vld1q_u8(data + i);
    uint8x16_t out = vqtbl4q_u8(entries_0, index);
    index = vsubq_u8(index, group);
    out = vqtbx4q_u8(out, entries_64, index);
    index = vsubq_u8(index, group);
    out = vqtbx4q_u8(out, entries_128, index);
    index = vsubq_u8(index, group);
    out = vqtbx4q_u8(out, entries_192, index);
    vst1q_u8(data + i, out);
  }
  LookupPlain(map, bytes.subspan(i));
}

constexpr LookupKernel kKernels[] = {
    {"plain", [] { return true; }, LookupPlain},
    {"neon", [] { return true; }, LookupNeon},
};

}  // namespace

std::span<const LookupKernel> LookupKernels() { return kKernels; }

const LookupKernel& KernelForThisProcessor() { return kKernels[1]; }

}  // namespace recoding
