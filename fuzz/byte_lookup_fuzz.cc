// The byte lookup kernels held against the plain loop: any map, any length and any start
// within a larger buffer (so that every alignment and every tail of the vector kernels is met),
// each kernel this processor runs, and LookupBytes itself (its chosen kernel once the inputs
// so far have taken it past its plain loop's share of the run). Bytes around the span must stay.
//
// The kernels are reached through LookupKernels (recoding/byte_lookup_kernels.h).

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "recoding/byte_lookup.h"
#include "recoding/byte_lookup_kernels.h"

namespace {

using Map = std::array<std::uint8_t, 256>;

// The plain loop, written out again here so that it shares no code with what it checks.
std::vector<std::uint8_t> PlainLoop(const Map& map, std::vector<std::uint8_t> bytes,
                                    std::size_t offset, std::size_t length) {
  for (std::size_t i = offset; i < offset + length; ++i) bytes[i] = map[bytes[i]];
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Map map{};
  // A map mostly from the input; the rest a pattern, so that short inputs still make full maps.
  for (std::size_t b = 0; b < map.size(); ++b) {
    map[b] = input.remaining_bytes() > 0 ? input.ConsumeIntegral<std::uint8_t>()
                                         : static_cast<std::uint8_t>(b * 37 + 11);
  }
  const std::size_t offset = input.ConsumeIntegralInRange<std::size_t>(0, 63);
  const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 5000);
  const std::size_t after = input.ConsumeIntegralInRange<std::size_t>(0, 63);
  std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(offset + length + after);
  for (std::size_t i = bytes.size(); i < offset + length + after; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  }
  const std::vector<std::uint8_t> expected = PlainLoop(map, bytes, offset, length);

  for (const recoding::LookupKernel& kernel : recoding::LookupKernels()) {
    if (!kernel.supported()) continue;
    std::vector<std::uint8_t> recoded = bytes;
    kernel.run(map, std::span(recoded).subspan(offset, length));
    FUZZ_CHECK(recoded == expected);
  }
  std::vector<std::uint8_t> recoded = bytes;
  recoding::LookupBytes(map, std::span(recoded).subspan(offset, length));
  FUZZ_CHECK(recoded == expected);
  return 0;
}
