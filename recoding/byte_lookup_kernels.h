#ifndef RECODING_BYTE_LOOKUP_KERNELS_H_
#define RECODING_BYTE_LOOKUP_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "recoding/byte_lookup.h"

// The kernels behind LookupBytes and the choice among them: what byte_lookup.cc, which holds the
// plain loop and the count of a run's bytes, asks of the file of kernels that the build takes
// for the target processor (byte_lookup_x86.cc, byte_lookup_arm.cc, or byte_lookup_none.cc for
// a processor with none). The tests and the benchmark reach each kernel through it too.
namespace recoding {

// One implementation of LookupBytes, which the tests hold against the plain loop and the
// benchmark compares with the others.
struct LookupKernel {
  const char* name;
  bool (*supported)();  // whether this processor (and its operating system) runs the kernel
  void (*run)(ByteMap map, std::span<std::uint8_t> bytes);
};

// The reference: one table lookup and one write per byte. Every other kernel gives exactly its
// result, and takes the tail after its last whole vector through it.
void LookupPlain(ByteMap map, std::span<std::uint8_t> bytes);

// All kernels built for this processor family, the plain loop first, each later one preferred
// over the ones before it when supported. LookupBytes uses the last supported one, once the
// run has recoded more than kPlainBytesBeforeAKernel bytes.
std::span<const LookupKernel> LookupKernels();

// The last of LookupKernels() that this processor and its system run; asks the processor each
// time it is called.
const LookupKernel& KernelForThisProcessor();

// How many bytes of a run LookupBytes recodes with the plain loop, in spans of any size, before
// it asks the processor for a kernel. Asking costs some microseconds in a virtual machine, where
// each cpuid traps to the hypervisor: a short run does not pay for it, and the plain loop over
// these bytes costs a long run about as much again (bench/measurements-2026-12-21.md).
inline constexpr std::size_t kPlainBytesBeforeAKernel = 32 * 1024;

}  // namespace recoding

#endif  // RECODING_BYTE_LOOKUP_KERNELS_H_
