#include "recoding/byte_lookup.h"

#include <cstddef>

#include "recoding/byte_lookup_kernels.h"

// The plain loop and the choice of a kernel for the run. The kernels and the processor test are
// in the file of kernels that the build takes for the target processor (byte_lookup_x86.cc,
// byte_lookup_arm.cc, byte_lookup_none.cc).
namespace recoding {

void LookupPlain(ByteMap map, std::span<std::uint8_t> bytes) {
  for (std::uint8_t& byte : bytes) byte = map[byte];
}

void LookupBytes(ByteMap map, std::span<std::uint8_t> bytes) {
  // The bytes the plain loop has recoded so far in the run; once a span would take it past
  // kPlainBytesBeforeAKernel, the processor is asked, and the count is kept at the limit.
  static std::size_t plain_bytes = 0;
  if (bytes.size() <= kPlainBytesBeforeAKernel - plain_bytes) {
    plain_bytes += bytes.size();
    LookupPlain(map, bytes);
    return;
  }
  plain_bytes = kPlainBytesBeforeAKernel;
  static const auto run = KernelForThisProcessor().run;  // one test of the processor per run
  run(map, bytes);
}

}  // namespace recoding
