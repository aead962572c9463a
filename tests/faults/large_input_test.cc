// A 5 GiB input, on request only (FENWOLD_LARGE_TEST=1): the copy goes on past 4 GiB, where a
// 32-bit length or position would wrap, and the output has the input's size and bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using test_support::Child;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kSize = 5 * kGiB;

// Known bytes at these offsets of an input that is otherwise a hole (zero bytes).
struct Island {
  std::uint64_t offset;
  std::size_t size;
};
constexpr Island kIslands[] = {
    {0, 4096},
    {2 * kGiB - 1000, 2000},  // across 2 GiB, where a signed 32-bit count turns negative
    {4 * kGiB - 3000, 6000},  // across 4 GiB, where an unsigned 32-bit count wraps
    {kSize - 5000, 5000},     // the last bytes
};

std::string ReadAt(int fd, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

TEST(LargeInput, FiveGibibytesPastFourGibibytes) {
  const char* wanted = std::getenv("FENWOLD_LARGE_TEST");
  if (wanted == nullptr || std::string(wanted) != "1") {
    GTEST_SKIP() << "converts 5 GiB: set FENWOLD_LARGE_TEST=1 to run it";
  }
  e2e::TempDir dir;
  // The input is sparse; the output is written whole.
  if (std::filesystem::space(dir.path()).available < kSize + kGiB) {
    GTEST_SKIP() << "needs 6 GiB free in " << dir.path();
  }
  const std::filesystem::path input = dir / "in";
  const int in = open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(in, 0);
  ASSERT_EQ(ftruncate(in, static_cast<off_t>(kSize)), 0);
  std::vector<std::string> written;
  for (const Island& island : kIslands) {
    written.push_back(
        e2e::SampleBytes(island.size + island.offset % 251).substr(island.offset % 251));
    ASSERT_EQ(pwrite(in, written.back().data(), island.size, static_cast<off_t>(island.offset)),
              static_cast<ssize_t>(island.size));
  }
  ASSERT_EQ(close(in), 0);

  // Writing 5 GiB can take minutes on a slow disk.
  Child run({e2e::FenwoldPath(), "in", "out"},
            {.cwd = dir.path(), .hang_limit = std::chrono::minutes(30)});
  const int status = run.Wait();
  EXPECT_EQ(run.out(), e2e::Banner("Lintaro") +
                           e2e::Lines({"InFile:  IN", "OutFile: OUT", "", "Success!", ""}));
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(std::filesystem::file_size(dir / "out"), kSize);

  const int out = open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(out, 0);
  for (std::size_t i = 0; i < std::size(kIslands); ++i) {
    const Island& island = kIslands[i];
    SCOPED_TRACE(island.offset);
    EXPECT_EQ(ReadAt(out, island.offset, island.size), e2e::ToWin1251(written[i]));
    // The hole around it, converted byte for byte too.
    if (island.offset >= 512) {
      EXPECT_EQ(ReadAt(out, island.offset - 512, 512), e2e::ToWin1251(std::string(512, '\0')));
    }
  }
  close(out);
}

}  // namespace
}  // namespace faults
