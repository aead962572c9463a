// The byte lookup's kernels for x86 processors (SSSE3, AVX2, AVX-512 VBMI) and the processor
// test that chooses among them. The build takes this file for a 32- or 64-bit x86 target.

#include "recoding/byte_lookup_x86.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "recoding/byte_lookup_kernels.h"

namespace recoding {
namespace {

// The 16-byte shuffle (pshufb) looks a byte up in a row of 16 entries by the index's low four
// bits, and gives 0 where the index has its top bit set. A 256-entry map is 16 such rows, and
// the kernels below look every byte x up in all of them at once, with indexes arranged so that
// only the right rows answer:
//
// - Lower half (x < 128, high nibble h = 0..7): row r (0..7) is indexed by x + 16 * (7 - r)
//   with unsigned saturation. Its top bit is clear exactly when h <= r, and its low nibble is
//   that of x; for x >= 128 the sum stays >= 128, so no lower row answers for the upper half.
// - Upper half: the same with y = x ^ 0x80 and the rows 8..15.
//
// So for x in row h the rows h, h + 1, ..., 7 of its half answer (h - 8, ..., 15 in the upper
// half), and the XOR of their answers is wanted to be map[x] ^ x. With D[r] = row r of the map
// XOR row r of the identity, the shuffled rows are therefore P[r] = D[r] ^ D[r + 1] within
// each half and P[7] = D[7], P[15] = D[15]: the answers telescope to D[h], and x ^ D[h] is the
// entry. A row P[r] of zeros adds nothing and is left out: a row whose D equals the next one's
// in its half (or is zero, for the last row of a half) costs nothing, such as runs of identity
// rows and runs of letter rows moved by one common offset (Win1251ToCp866 needs 6 of the 16
// rows, Cp866ToWin1251 8). The rows are built from the map at every call (a few dozen
// instructions against the 3 per row and vector of the lookup), so the result follows the map
// as it stands.
struct ShuffledRows {
  __m128i rows[16];   // [0, lower_end) look x up, [lower_end, end) look y up
  __m128i lifts[16];  // the saturating addend of each row's index: 16 * (7 - r % 8)
  int lower_end = 0;
  int end = 0;
};

// SSE2 is what a 64-bit processor always has; a 32-bit build asks for it here, and only the
// kernels below, which need more, call this.
__attribute__((target("sse2"))) ShuffledRows ShuffleRows(ByteMap map) {
  const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i delta[16];
  for (int r = 0; r < 16; ++r) {
    const __m128i identity = _mm_add_epi8(iota, _mm_set1_epi8(static_cast<char>(16 * r)));
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(map.data() + 16 * r));
    delta[r] = _mm_xor_si128(row, identity);
  }
  ShuffledRows shuffled;
  for (int r = 0; r < 16; ++r) {
    const __m128i row = r % 8 == 7 ? delta[r] : _mm_xor_si128(delta[r], delta[r + 1]);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(row, _mm_setzero_si128())) == 0xFFFF) continue;
    shuffled.rows[shuffled.end] = row;
    shuffled.lifts[shuffled.end] = _mm_set1_epi8(static_cast<char>(16 * (7 - r % 8)));
    ++shuffled.end;
    if (r < 8) shuffled.lower_end = shuffled.end;
  }
  return shuffled;
}

// Two 16-byte vectors per step (two independent chains of XORs) through the shuffled rows;
// the tail goes through the plain loop. Skipping the rows that change nothing and keeping two
// chains go faster than all 16 rows with one vector per step (recode_bench BM_Kernel; the
// figures: bench/measurements-2026-12-21.md).
__attribute__((target("ssse3"))) void LookupSsse3(ByteMap map, std::span<std::uint8_t> bytes) {
  const ShuffledRows s = ShuffleRows(map);
  const __m128i top_bit = _mm_set1_epi8(static_cast<char>(0x80));
  std::uint8_t* const data = bytes.data();
  std::size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
    __m128i out0 = x0;
    __m128i out1 = x1;
    int k = 0;
    for (; k < s.lower_end; ++k) {
      out0 = _mm_xor_si128(out0, _mm_shuffle_epi8(s.rows[k], _mm_adds_epu8(x0, s.lifts[k])));
      out1 = _mm_xor_si128(out1, _mm_shuffle_epi8(s.rows[k], _mm_adds_epu8(x1, s.lifts[k])));
    }
    const __m128i y0 = _mm_xor_si128(x0, top_bit);
    const __m128i y1 = _mm_xor_si128(x1, top_bit);
    for (; k < s.end; ++k) {
      out0 = _mm_xor_si128(out0, _mm_shuffle_epi8(s.rows[k], _mm_adds_epu8(y0, s.lifts[k])));
      out1 = _mm_xor_si128(out1, _mm_shuffle_epi8(s.rows[k], _mm_adds_epu8(y1, s.lifts[k])));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), out0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i + 16), out1);
  }
  LookupPlain(map, bytes.subspan(i));
}

// The same with 32-byte vectors: the 32-byte shuffle works on each 16-byte lane alone, so every
// row and lift is repeated in both lanes.
__attribute__((target("avx2"))) void LookupAvx2(ByteMap map, std::span<std::uint8_t> bytes) {
  const ShuffledRows s = ShuffleRows(map);
  __m256i rows[16];
  __m256i lifts[16];
  for (int k = 0; k < s.end; ++k) {
    rows[k] = _mm256_broadcastsi128_si256(s.rows[k]);
    lifts[k] = _mm256_broadcastsi128_si256(s.lifts[k]);
  }
  const __m256i top_bit = _mm256_set1_epi8(static_cast<char>(0x80));
  std::uint8_t* const data = bytes.data();
  std::size_t i = 0;
  for (; i + 64 <= bytes.size(); i += 64) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    __m256i out0 = x0;
    __m256i out1 = x1;
    int k = 0;
    for (; k < s.lower_end; ++k) {
      out0 = _mm256_xor_si256(out0, _mm256_shuffle_epi8(rows[k], _mm256_adds_epu8(x0, lifts[k])));
      out1 = _mm256_xor_si256(out1, _mm256_shuffle_epi8(rows[k], _mm256_adds_epu8(x1, lifts[k])));
    }
    const __m256i y0 = _mm256_xor_si256(x0, top_bit);
    const __m256i y1 = _mm256_xor_si256(x1, top_bit);
    for (; k < s.end; ++k) {
      out0 = _mm256_xor_si256(out0, _mm256_shuffle_epi8(rows[k], _mm256_adds_epu8(y0, lifts[k])));
      out1 = _mm256_xor_si256(out1, _mm256_shuffle_epi8(rows[k], _mm256_adds_epu8(y1, lifts[k])));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), out0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i + 32), out1);
  }
  LookupPlain(map, bytes.subspan(i));
}

// The map in four registers of 64 entries each, and the lookup of 64 bytes through them.
struct VbmiMap {
  __m512i entries_0, entries_64, entries_128, entries_192;

  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) __m512i LookUp(__m512i x) const {
    const __m512i lower = _mm512_permutex2var_epi8(entries_0, x, entries_64);
    const __m512i upper = _mm512_permutex2var_epi8(entries_128, x, entries_192);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lower, upper);
  }
};

// With VBMI a two-register byte permute (vpermi2b) looks 64 bytes up in a 128-entry table by
// their low seven bits, so the whole map is four registers and a byte costs two lookups and a
// select by its top bit; no row arithmetic at all. Whole vectors go through plain loads and
// stores, faster than a masked load and store at every step (recode_bench BM_Kernel; the
// figures: bench/measurements-2026-12-21.md); the tail of under 64 bytes goes through a masked load
// and store, which touch only the bytes inside the buffer. The rows are not worth skipping here:
// the permute is fast enough on a whole chunk.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LookupAvx512Vbmi(
    ByteMap map, std::span<std::uint8_t> bytes) {
  const VbmiMap map_registers{_mm512_loadu_si512(map.data()), _mm512_loadu_si512(map.data() + 64),
                              _mm512_loadu_si512(map.data() + 128),
                              _mm512_loadu_si512(map.data() + 192)};
  std::uint8_t* const data = bytes.data();
  std::size_t i = 0;
  for (; i + 64 <= bytes.size(); i += 64) {
    _mm512_storeu_si512(data + i, map_registers.LookUp(_mm512_loadu_si512(data + i)));
  }
  if (i < bytes.size()) {
    const __mmask64 inside = (__mmask64{1} << (bytes.size() - i)) - 1;
    const __m512i tail = _mm512_maskz_loadu_epi8(inside, data + i);
    _mm512_mask_storeu_epi8(data + i, inside, map_registers.LookUp(tail));
  }
}

// What the kernels need of the processor and of its operating system, which must save the
// vector registers they use.
struct X86Features {
  bool ssse3 = false;
  bool avx2 = false;
  bool avx512vbmi = false;
};

// The features that the register values tell, as the processor's manual says to test them: a
// leaf past the highest one, and the saved register state without OSXSAVE, are not looked at.
X86Features FeaturesOf(const X86Registers& registers) {
  X86Features features;
  if (registers.highest_leaf < 1) return features;
  features.ssse3 = (registers.leaf1_ecx & bit_SSSE3) != 0;
  if ((registers.leaf1_ecx & bit_OSXSAVE) == 0 || registers.highest_leaf < 7) return features;
  // The register state the system saves: bits 1 and 2 for the 16- and 32-byte registers, 5 to
  // 7 for the mask registers and the 64-byte ones.
  const bool ymm_saved = (registers.xcr0 & 0x06) == 0x06;
  const bool zmm_saved = (registers.xcr0 & 0xE6) == 0xE6;
  features.avx2 = ymm_saved && (registers.leaf7_ebx & bit_AVX2) != 0;
  features.avx512vbmi = zmm_saved && (registers.leaf7_ebx & bit_AVX512F) != 0 &&
                        (registers.leaf7_ebx & bit_AVX512BW) != 0 &&
                        (registers.leaf7_ecx & bit_AVX512VBMI) != 0;
  return features;
}

// Asked once the run has recoded kPlainBytesBeforeAKernel bytes, with three cpuid instructions
// and one xgetbv (the tests also ask through each kernel's `supported`): in a virtual machine
// each cpuid traps to the hypervisor, and the compiler's own processor test
// (__builtin_cpu_supports) asks a dozen in a constructor at every start of the program, a cost
// that a run printing only its usage text notices (bench/measurements-2026-12-21.md).
X86Registers AskTheProcessor() {
  X86Registers registers;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  registers.highest_leaf = eax;
  if (registers.highest_leaf < 1) return registers;
  __cpuid(1, eax, ebx, ecx, edx);
  registers.leaf1_ecx = ecx;
  if (registers.highest_leaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    registers.leaf7_ebx = ebx;
    registers.leaf7_ecx = ecx;
  }
  // xgetbv is an invalid instruction unless the system has turned it on (OSXSAVE).
  if ((registers.leaf1_ecx & bit_OSXSAVE) != 0) {
    std::uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    registers.xcr0 = (std::uint64_t{high} << 32) | low;
  }
  return registers;
}

const X86Features& Features() {
  static const X86Features features = FeaturesOf(AskTheProcessor());
  return features;
}

// What each kernel of kKernels needs, in the same order: nothing for the plain loop.
constexpr bool X86Features::*kNeeds[] = {nullptr, &X86Features::ssse3, &X86Features::avx2,
                                         &X86Features::avx512vbmi};

bool Runs(const X86Features& features, std::size_t kernel) {
  return kNeeds[kernel] == nullptr || features.*kNeeds[kernel];
}

template <std::size_t kernel>
bool RunsHere() {
  return Runs(Features(), kernel);
}

constexpr LookupKernel kKernels[] = {
    {"plain", [] { return true; }, LookupPlain},
    {"ssse3", RunsHere<1>, LookupSsse3},
    {"avx2", RunsHere<2>, LookupAvx2},
    {"avx512vbmi", RunsHere<3>, LookupAvx512Vbmi},
};

static_assert(std::size(kNeeds) == std::size(kKernels));

}  // namespace

std::span<const LookupKernel> LookupKernels() { return kKernels; }

const LookupKernel& KernelForX86(const X86Registers& registers) {
  const X86Features features = FeaturesOf(registers);
  std::size_t best = 0;
  for (std::size_t kernel = 0; kernel < std::size(kKernels); ++kernel) {
    if (Runs(features, kernel)) best = kernel;
  }
  return kKernels[best];
}

const LookupKernel& KernelForThisProcessor() { return KernelForX86(AskTheProcessor()); }

}  // namespace recoding
