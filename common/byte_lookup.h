#ifndef COMMON_BYTE_LOOKUP_H_
#define COMMON_BYTE_LOOKUP_H_

#include <cstdint>
#include <span>

namespace common {

// A byte map indexed by a byte value, each entry holding the replacing byte (a CodeTable).
using ByteMap = std::span<const std::uint8_t, 256>;

// Replaces every byte of `bytes` by its entry in `map`, in place: bytes[i] = map[bytes[i]] for
// each i, in one pass, with the widest vector unit this processor has. The kernel is chosen on
// the first call and kept for the run. `map` is read at every call, so the result is always
// that of the plain loop over the map as it stands. REQUIRES: `map` and `bytes` do not overlap.
void LookupBytes(ByteMap map, std::span<std::uint8_t> bytes);

}  // namespace common

#endif  // COMMON_BYTE_LOOKUP_H_
