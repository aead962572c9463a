// The choice of a kernel on x86 processors, held to processors other than the one the tests run
// on: the build takes this file for a 32- or 64-bit x86 target, with byte_lookup_x86.cc.

#include "recoding/byte_lookup_x86.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "recoding/byte_lookup_kernels.h"

namespace recoding {
namespace {

// The bits that tell the features, at the positions the processor's manual gives them (cpuid:
// leaf 1 in ecx, leaf 7 subleaf 0 in ebx and ecx; xgetbv of register 0: the state components
// the system saves), written out here and not taken from the compiler's header.
constexpr std::uint32_t kSse3 = 1u << 0;           // leaf 1 ecx
constexpr std::uint32_t kSsse3 = 1u << 9;          // leaf 1 ecx
constexpr std::uint32_t kSse41 = 1u << 19;         // leaf 1 ecx
constexpr std::uint32_t kOsxsave = 1u << 27;       // leaf 1 ecx
constexpr std::uint32_t kAvx = 1u << 28;           // leaf 1 ecx
constexpr std::uint32_t kAvx2 = 1u << 5;           // leaf 7 ebx
constexpr std::uint32_t kAvx512F = 1u << 16;       // leaf 7 ebx
constexpr std::uint32_t kAvx512Bw = 1u << 30;      // leaf 7 ebx
constexpr std::uint32_t kAvx512Vbmi = 1u << 1;     // leaf 7 ecx
constexpr std::uint64_t kX87State = 1u << 0;       // xcr0
constexpr std::uint64_t kSseState = 1u << 1;       // xcr0: the 16-byte registers
constexpr std::uint64_t kAvxState = 1u << 2;       // xcr0: the upper halves of the 32-byte ones
constexpr std::uint64_t kOpmaskState = 1u << 5;    // xcr0: the mask registers
constexpr std::uint64_t kZmmHi256State = 1u << 6;  // xcr0: the upper halves of zmm0-15
constexpr std::uint64_t kHi16ZmmState = 1u << 7;   // xcr0: zmm16-31

constexpr std::uint64_t kYmmSaved = kX87State | kSseState | kAvxState;
constexpr std::uint64_t kZmmSaved = kYmmSaved | kOpmaskState | kZmmHi256State | kHi16ZmmState;
constexpr std::uint32_t kAvxProcessor = kSse3 | kSsse3 | kSse41 | kOsxsave | kAvx;

// A processor with every feature, whose system saves every register.
constexpr X86Registers kEveryFeature = {.highest_leaf = 0x1B,
                                        .leaf1_ecx = kAvxProcessor,
                                        .leaf7_ebx = kAvx2 | kAvx512F | kAvx512Bw,
                                        .leaf7_ecx = kAvx512Vbmi,
                                        .xcr0 = kZmmSaved};

// kEveryFeature with one thing changed by `change`.
template <typename Change>
X86Registers EveryFeatureBut(Change change) {
  X86Registers registers = kEveryFeature;
  change(registers);
  return registers;
}

// A processor and its system as cpuid and xgetbv describe them, and the kernels it can run.
struct Processor {
  const char* what;
  X86Registers registers;
  std::set<std::string> runs;
};

// The kernel taken for each processor is one it can run, and the last such of the kernels.
TEST(LookupBytesTest, TheKernelTakenIsTheBestOneTheProcessorRuns) {
  const std::vector<Processor> processors = {
      {"SSSE3 only",
       {.highest_leaf = 0xB, .leaf1_ecx = kSse3 | kSsse3 | kSse41},
       {"plain", "ssse3"}},
      // SSE3 is bit 0 and SSSE3 bit 9: the shuffle the SSSE3 kernel uses is an illegal
      // instruction on such a processor.
      {"SSE3 without SSSE3", {.highest_leaf = 0xB, .leaf1_ecx = kSse3}, {"plain"}},
      {"AVX2 without AVX-512",
       {.highest_leaf = 0xD, .leaf1_ecx = kAvxProcessor, .leaf7_ebx = kAvx2, .xcr0 = kYmmSaved},
       {"plain", "ssse3", "avx2"}},
      {"AVX-512F and BW without VBMI",
       {.highest_leaf = 0x16,
        .leaf1_ecx = kAvxProcessor,
        .leaf7_ebx = kAvx2 | kAvx512F | kAvx512Bw,
        .xcr0 = kZmmSaved},
       {"plain", "ssse3", "avx2"}},
      {"every feature", kEveryFeature, {"plain", "ssse3", "avx2", "avx512vbmi"}},
      {"every feature, the system saving no 64-byte registers",
       EveryFeatureBut([](X86Registers& r) { r.xcr0 = kYmmSaved; }),
       {"plain", "ssse3", "avx2"}},
      {"every feature, the system saving no 32-byte registers",
       EveryFeatureBut([](X86Registers& r) { r.xcr0 = kX87State | kSseState; }),
       {"plain", "ssse3"}},
      {"every feature, the system not saving extended state (no OSXSAVE)",
       EveryFeatureBut([](X86Registers& r) { r.leaf1_ecx &= ~kOsxsave; }),
       {"plain", "ssse3"}},
      {"every feature, leaf 7 past the highest leaf",
       EveryFeatureBut([](X86Registers& r) { r.highest_leaf = 6; }),
       {"plain", "ssse3"}},
      {"no leaf past 0", {.highest_leaf = 0, .leaf1_ecx = kAvxProcessor}, {"plain"}},
  };
  for (const Processor& processor : processors) {
    const std::string taken = KernelForX86(processor.registers).name;
    EXPECT_TRUE(processor.runs.contains(taken)) << processor.what << ": " << taken;
    std::string best;
    for (const LookupKernel& kernel : LookupKernels()) {
      if (processor.runs.contains(kernel.name)) best = kernel.name;
    }
    EXPECT_EQ(taken, best) << processor.what;
  }
}

}  // namespace
}  // namespace recoding
