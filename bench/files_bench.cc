// The file layer's copy loop, as the driver runs it (end test, position, a read of at most
// 1024 bytes, a print), against the floor of plain 64 KiB reads and writes of the host.
//
//   cmake --build build --target files_bench && build/bench/files_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/errors.h"
#include "io/files.h"
#include "io/files_test_helper.h"

namespace io {
namespace {

constexpr std::size_t kInputSize = 64 << 20;

// A folder holding the input "in", removed at the end of the run.
struct Input {
  Input() { testing::WriteWholeFile(dir.path() / "in", testing::PatternBytes(kInputSize)); }
  testing::TempDir dir;
};

const testing::TempDir& Folder() {
  static const Input input;
  return input.dir;
}

void CountBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kInputSize));
}

void CopyAsTheDriverDoes(const ByteString& input, const ByteString& output) {
  ContinueOnError step;
  const FileNumber in = FreeFileNumber();
  step([&] { OpenFile(input, in, kDefaultRecordLength, FileMode::kInput); });
  const FileNumber out = FreeFileNumber();
  step([&] { OpenFile(output, out, kDefaultRecordLength, FileMode::kOutput); });
  const std::int64_t size = FileLength(in);
  std::int32_t chunk_size = 1024;
  std::span<std::uint8_t> chunk;
  while (CurrentErrorCode() == 0 && !AtEndOfFile(in)) {
    const std::int64_t left = size - FilePosition(in) + 1;
    if (left < chunk_size) chunk_size = static_cast<std::int32_t>(left);
    step([&] { chunk = ReadUpTo(chunk_size, in); });
    step([&] { PrintToFile(out, chunk); });
  }
  step([&] { CloseFile(in); });
  step([&] { CloseFile(out); });
  if (CurrentErrorCode() != 0) std::abort();
}

void BM_CopyToADiskFile(benchmark::State& state) {
  const ByteString input = Folder().Name("in");
  const ByteString output = Folder().Name("out");
  for (auto _ : state) CopyAsTheDriverDoes(input, output);
  CountBytes(state);
}
BENCHMARK(BM_CopyToADiskFile)->Unit(benchmark::kMillisecond);

// A character device gets each print as it ends: one write per chunk.
void BM_CopyToACharacterDevice(benchmark::State& state) {
  const ByteString input = Folder().Name("in");
  for (auto _ : state) CopyAsTheDriverDoes(input, ByteString("/dev/null"));
  CountBytes(state);
}
BENCHMARK(BM_CopyToACharacterDevice)->Unit(benchmark::kMillisecond);

// The floor: what a copy with 64 KiB reads and writes costs the host.
void BM_HostFloorToADiskFile(benchmark::State& state) {
  const std::string input = (Folder().path() / "in").string();
  const std::string output = (Folder().path() / "floor").string();
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ssize_t count;
    while ((count = ::read(in, buffer.data(), buffer.size())) > 0) {
      if (::write(out, buffer.data(), static_cast<std::size_t>(count)) != count) std::abort();
    }
    ::close(in);
    if (::close(out) != 0) std::abort();
  }
  CountBytes(state);
}
BENCHMARK(BM_HostFloorToADiskFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace io

BENCHMARK_MAIN();
