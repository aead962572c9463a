// Recoding in place: the two recoders on a 1 MiB buffer and in the 1 KiB chunks that the driver
// passes, and each lookup kernel on its own, so that the vector kernels can be held against the
// plain loop on the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "io/byte_string.h"
#include "recoding/byte_lookup.h"
#include "recoding/byte_lookup_kernels.h"
#include "recoding/code_tables.h"
#include "recoding/recode.h"

namespace {

io::ByteString RandomText(std::size_t size) {
  std::mt19937 random(866);
  io::ByteString text;
  for (std::size_t i = 0; i < size; ++i) text.Append(static_cast<std::uint8_t>(random()));
  return text;
}

template <void (*Recoder)(std::span<std::uint8_t>)>
void BM_Recode(benchmark::State& state) {
  io::ByteString text = RandomText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Recoder(text.bytes());
    benchmark::DoNotOptimize(text.bytes().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Recode<recoding::RecodeToWin1251>)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Recode<recoding::RecodeToCp866>)->Arg(1 << 10)->Arg(1 << 20);

void BM_Kernel(benchmark::State& state, const recoding::LookupKernel& kernel,
               const recoding::CodeTable& table) {
  if (!kernel.supported()) {
    state.SkipWithError("not run by this processor");
    return;
  }
  io::ByteString text = RandomText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    kernel.run(table, text.bytes());
    benchmark::DoNotOptimize(text.bytes().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

const bool kKernelsRegistered = [] {
  recoding::RecodeToWin1251({});  // fills the tables
  for (const recoding::LookupKernel& kernel : recoding::LookupKernels()) {
    for (const auto& [name, table] : {std::pair<const char*, const recoding::CodeTable*>{
                                          "Cp866ToWin1251", &recoding::Cp866ToWin1251},
                                      {"Win1251ToCp866", &recoding::Win1251ToCp866}}) {
      benchmark::RegisterBenchmark((std::string("BM_Kernel/") + kernel.name + "/" + name).c_str(),
                                   BM_Kernel, kernel, *table)
          ->Arg(1 << 10)
          ->Arg(1 << 20);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
