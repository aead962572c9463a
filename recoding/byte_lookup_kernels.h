#ifndef RECODING_BYTE_LOOKUP_KERNELS_H_
#define RECODING_BYTE_LOOKUP_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "recoding/byte_lookup.h"

// The kernels behind LookupBytes (recoding/byte_lookup.cc), for the tests and the benchmark only.
namespace recoding {

// One implementation of LookupBytes, for the tests that hold each against the plain loop and
// for the benchmark that compares them.
struct LookupKernel {
  const char* name;
  bool (*supported)();  // whether this processor (and its operating system) runs the kernel
  void (*run)(ByteMap map, std::span<std::uint8_t> bytes);
};

// All kernels built for this processor family, the plain loop first, each later one preferred
// over the ones before it when supported. LookupBytes uses the last supported one, once the
// run has recoded more than kPlainBytesBeforeAKernel bytes.
std::span<const LookupKernel> LookupKernels();

// How many bytes of a run LookupBytes recodes with the plain loop, in spans of any size, before
// it asks the processor for a kernel. Asking costs some 24 us in a virtual machine, where each
// cpuid traps to the hypervisor, and the plain loop takes 0.35 to 0.8 ns a byte more than the
// vector kernels: a run of a few KiB saves the whole cost, and a longer one loses at most about
// as much again (recode_bench BM_Kernel; bench/measurements-2026-12-21.md).
inline constexpr std::size_t kPlainBytesBeforeAKernel = 32 * 1024;

#if defined(__x86_64__) || defined(__i386__)
// What cpuid and xgetbv answer, as far as the choice of a kernel goes.
struct X86Registers {
  std::uint32_t highest_leaf = 0;  // cpuid leaf 0: eax
  std::uint32_t leaf1_ecx = 0;     // cpuid leaf 1: ecx
  std::uint32_t leaf7_ebx = 0;     // cpuid leaf 7, subleaf 0: ebx
  std::uint32_t leaf7_ecx = 0;     // cpuid leaf 7, subleaf 0: ecx
  std::uint64_t xcr0 = 0;          // xgetbv of register 0: the register state the system saves
};

// The kernel LookupBytes takes on a processor that answers with `registers`: the last of
// LookupKernels() that the processor and its system run. Depends on the values alone.
const LookupKernel& KernelForX86(const X86Registers& registers);
#endif

}  // namespace recoding

#endif  // RECODING_BYTE_LOOKUP_KERNELS_H_
