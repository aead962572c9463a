#ifndef COMMON_BYTE_LOOKUP_KERNELS_H_
#define COMMON_BYTE_LOOKUP_KERNELS_H_

#include <span>

#include "common/byte_lookup.h"

// The kernels behind LookupBytes (common/byte_lookup.cc), for the tests and the benchmark only.
namespace common {

// One implementation of LookupBytes, for the tests that hold each against the plain loop and
// for the benchmark that compares them.
struct LookupKernel {
  const char* name;
  bool (*supported)();  // whether this processor (and its operating system) runs the kernel
  void (*run)(ByteMap map, std::span<std::uint8_t> bytes);
};

// All kernels built for this processor family, the plain loop first, each later one preferred
// over the ones before it when supported. LookupBytes uses the last supported one.
std::span<const LookupKernel> LookupKernels();

}  // namespace common

#endif  // COMMON_BYTE_LOOKUP_KERNELS_H_
