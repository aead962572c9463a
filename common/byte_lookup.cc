#include "common/byte_lookup.h"

#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace common {
namespace {

// The reference: one table lookup and one write per byte. Every other kernel must give exactly
// its result, and it is the fallback on processors without a vector kernel.
void LookupPlain(ByteMap map, std::span<std::uint8_t> bytes) {
  for (std::uint8_t& byte : bytes) byte = map[byte];
}

#if defined(__x86_64__)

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
// entry. The rows are built from the map at every call (a few dozen instructions against the
// 49 per vector that the lookup costs), so the result follows the map as it stands.
void ShuffleRows(ByteMap map, __m128i (&rows)[16]) {
  const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i delta[16];
  for (int r = 0; r < 16; ++r) {
    const __m128i identity = _mm_add_epi8(iota, _mm_set1_epi8(static_cast<char>(16 * r)));
    const __m128i row =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(map.data() + 16 * r));
    delta[r] = _mm_xor_si128(row, identity);
  }
  for (int r = 0; r < 16; ++r) {
    rows[r] = r % 8 == 7 ? delta[r] : _mm_xor_si128(delta[r], delta[r + 1]);
  }
}

// 16 bytes per step through the 16 shuffled rows; the tail goes through the plain loop.
// Measured (recode_bench, BM_Kernel, 1 KiB and 1 MiB): 2.1 times the plain loop's rate.
__attribute__((target("ssse3"))) void LookupSsse3(ByteMap map, std::span<std::uint8_t> bytes) {
  __m128i rows[16];
  ShuffleRows(map, rows);
  const __m128i top_bit = _mm_set1_epi8(static_cast<char>(0x80));
  std::uint8_t* const data = bytes.data();
  std::size_t i = 0;
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i y = _mm_xor_si128(x, top_bit);
    __m128i lower = x;  // two chains of XORs, so that they overlap
    __m128i upper = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
      const __m128i lift = _mm_set1_epi8(static_cast<char>(16 * (7 - r)));
      lower = _mm_xor_si128(lower, _mm_shuffle_epi8(rows[r], _mm_adds_epu8(x, lift)));
      upper = _mm_xor_si128(upper, _mm_shuffle_epi8(rows[r + 8], _mm_adds_epu8(y, lift)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), _mm_xor_si128(lower, upper));
  }
  LookupPlain(map, bytes.subspan(i));
}

// The same with 32 bytes per step: the 32-byte shuffle works on each 16-byte lane alone, so
// every row is repeated in both lanes. Measured: 4.1 times the plain loop's rate.
__attribute__((target("avx2"))) void LookupAvx2(ByteMap map, std::span<std::uint8_t> bytes) {
  __m128i narrow_rows[16];
  ShuffleRows(map, narrow_rows);
  __m256i rows[16];
  for (int r = 0; r < 16; ++r) rows[r] = _mm256_broadcastsi128_si256(narrow_rows[r]);
  const __m256i top_bit = _mm256_set1_epi8(static_cast<char>(0x80));
  std::uint8_t* const data = bytes.data();
  std::size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i y = _mm256_xor_si256(x, top_bit);
    __m256i lower = x;
    __m256i upper = _mm256_setzero_si256();
    for (int r = 0; r < 8; ++r) {
      const __m256i lift = _mm256_set1_epi8(static_cast<char>(16 * (7 - r)));
      lower = _mm256_xor_si256(lower, _mm256_shuffle_epi8(rows[r], _mm256_adds_epu8(x, lift)));
      upper =
          _mm256_xor_si256(upper, _mm256_shuffle_epi8(rows[r + 8], _mm256_adds_epu8(y, lift)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), _mm256_xor_si256(lower, upper));
  }
  LookupPlain(map, bytes.subspan(i));
}

// With VBMI a two-register byte permute (vpermi2b) looks 64 bytes up in a 128-entry table by
// their low seven bits, so the whole map is four registers and a byte costs two lookups and a
// select by its top bit; no row arithmetic at all. The tail of under 64 bytes goes through a
// masked load and store, which touch only the bytes inside the buffer.
// Measured: 40 times the plain loop's rate (about 32 GB/s: some 30 ns per 1 KiB chunk).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LookupAvx512Vbmi(
    ByteMap map, std::span<std::uint8_t> bytes) {
  const __m512i entries_0 = _mm512_loadu_si512(map.data());
  const __m512i entries_64 = _mm512_loadu_si512(map.data() + 64);
  const __m512i entries_128 = _mm512_loadu_si512(map.data() + 128);
  const __m512i entries_192 = _mm512_loadu_si512(map.data() + 192);
  std::uint8_t* const data = bytes.data();
  std::size_t i = 0;
  for (; i < bytes.size(); i += 64) {
    const std::size_t left = bytes.size() - i;
    const __mmask64 inside = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    const __m512i x = _mm512_maskz_loadu_epi8(inside, data + i);
    const __m512i lower = _mm512_permutex2var_epi8(entries_0, x, entries_64);
    const __m512i upper = _mm512_permutex2var_epi8(entries_128, x, entries_192);
    const __m512i out = _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lower, upper);
    _mm512_mask_storeu_epi8(data + i, inside, out);
  }
}

#endif  // defined(__x86_64__)

constexpr LookupKernel kKernels[] = {
    {"plain", [] { return true; }, LookupPlain},
#if defined(__x86_64__)
    {"ssse3", [] { return __builtin_cpu_supports("ssse3") != 0; }, LookupSsse3},
    {"avx2", [] { return __builtin_cpu_supports("avx2") != 0; }, LookupAvx2},
    {"avx512vbmi",
     [] {
       return __builtin_cpu_supports("avx512bw") != 0 &&
              __builtin_cpu_supports("avx512vbmi") != 0;
     },
     LookupAvx512Vbmi},
#endif
};

decltype(LookupKernel::run) BestKernel() {
#if defined(__x86_64__)
  __builtin_cpu_init();
#endif
  decltype(LookupKernel::run) best = LookupPlain;
  for (const LookupKernel& kernel : kKernels) {
    if (kernel.supported()) best = kernel.run;
  }
  return best;
}

}  // namespace

void LookupBytes(ByteMap map, std::span<std::uint8_t> bytes) {
  static const auto run = BestKernel();  // one test of the processor per run
  run(map, bytes);
}

std::span<const LookupKernel> LookupKernels() { return kKernels; }

}  // namespace common
