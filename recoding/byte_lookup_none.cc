// The byte lookup on a processor the project has no vector kernel for: the plain loop alone.
// The build takes this file for every target that is neither x86 nor AArch64.

#include "recoding/byte_lookup_kernels.h"

namespace recoding {
namespace {

constexpr LookupKernel kKernels[] = {
    {"plain", [] { return true; }, LookupPlain},
};

}  // namespace

std::span<const LookupKernel> LookupKernels() { return kKernels; }

const LookupKernel& KernelForThisProcessor() { return kKernels[0]; }

}  // namespace recoding
