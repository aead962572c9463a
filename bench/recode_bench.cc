// Recoding a 1 MiB buffer in place, in each direction.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "common/recode.h"

namespace {

io::ByteString RandomText(std::size_t size) {
  std::mt19937 random(866);
  io::ByteString text;
  for (std::size_t i = 0; i < size; ++i) text.Append(static_cast<std::uint8_t>(random()));
  return text;
}

template <void (*Recoder)(io::ByteString&)>
void BM_Recode(benchmark::State& state) {
  io::ByteString text = RandomText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Recoder(text);
    benchmark::DoNotOptimize(text.bytes().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Recode<common::RecodeToWin1251>)->Arg(1 << 20);
BENCHMARK(BM_Recode<common::RecodeToCp866>)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
