#ifndef RECODING_BYTE_LOOKUP_H_
#define RECODING_BYTE_LOOKUP_H_

#include <cstdint>
#include <span>

namespace recoding {

// A byte map indexed by a byte value, each entry holding the replacing byte (a CodeTable).
using ByteMap = std::span<const std::uint8_t, 256>;

// Replaces every byte of `bytes` by its entry in `map`, in place: bytes[i] = map[bytes[i]] for
// each i, in one pass. The first bytes of a run go through the plain loop; the span that takes
// the run's total past a few dozen KiB, and every span after it, go through the widest vector
// unit this processor has, chosen then and kept for the run. `map` is read at every call, so
// the result is always that of the plain loop over the map as it stands.
// REQUIRES: `map` and `bytes` do not overlap; no two calls at once (the count is not shared
// between threads).
void LookupBytes(ByteMap map, std::span<std::uint8_t> bytes);

}  // namespace recoding

#endif  // RECODING_BYTE_LOOKUP_H_
