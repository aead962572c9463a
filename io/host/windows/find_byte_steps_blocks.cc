// The steps of FindByte on every processor but x86-64: a 32-bit build may meet a processor
// without SSE2. Blocks of 256 bytes, each tested whole by the unsigned minimum of its bytes
// XOR `byte`.

#include <algorithm>

#include "io/host/windows/find_byte_steps.h"

namespace io::host {

std::size_t StepsWithoutByte(const std::uint8_t* bytes, std::size_t size, std::uint8_t byte) {
  constexpr std::size_t kBlock = 256;
  std::size_t at = 0;
  for (; at + kBlock <= size; at += kBlock) {
    std::uint8_t least = 0xFF;  // 0 when the block holds the byte
    for (std::size_t i = 0; i < kBlock; ++i) {
      least = std::min(least, static_cast<std::uint8_t>(bytes[at + i] ^ byte));
    }
    if (least == 0) break;
  }
  return at;
}

}  // namespace io::host
