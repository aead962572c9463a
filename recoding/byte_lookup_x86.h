#ifndef RECODING_BYTE_LOOKUP_X86_H_
#define RECODING_BYTE_LOOKUP_X86_H_

#include <cstdint>

#include "recoding/byte_lookup_kernels.h"

// The choice of a kernel on an x86 processor (byte_lookup_x86.cc) by the values its processor
// test reads, apart from the test itself, so that the tests hold it to processors other than
// the one they run on.
namespace recoding {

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

}  // namespace recoding

#endif  // RECODING_BYTE_LOOKUP_X86_H_
