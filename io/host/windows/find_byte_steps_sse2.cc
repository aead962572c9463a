// The steps of FindByte on x86-64, whose every processor has SSE2: 64 bytes a step, as four
// compares of 16 bytes side by side and one test of all four.

#include <emmintrin.h>

#include "io/host/windows/find_byte_steps.h"

namespace io::host {

std::size_t StepsWithoutByte(const std::uint8_t* bytes, std::size_t size, std::uint8_t byte) {
  std::size_t at = 0;
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  for (; at + 64 <= size; at += 64) {
    const auto* step = reinterpret_cast<const __m128i*>(bytes + at);
    const __m128i first = _mm_cmpeq_epi8(_mm_loadu_si128(step), wanted);
    const __m128i second = _mm_cmpeq_epi8(_mm_loadu_si128(step + 1), wanted);
    const __m128i third = _mm_cmpeq_epi8(_mm_loadu_si128(step + 2), wanted);
    const __m128i fourth = _mm_cmpeq_epi8(_mm_loadu_si128(step + 3), wanted);
    const __m128i any = _mm_or_si128(_mm_or_si128(first, second), _mm_or_si128(third, fourth));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  return at;
}

}  // namespace io::host
