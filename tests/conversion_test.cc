// Converting files with the real programs: every byte value, chunk boundaries, the 0x1A end,
// and inputs with no length (pipes, FIFOs, /dev/null).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_helper.h"

namespace e2e {
namespace {

std::string SuccessRun(std::string_view title_word, std::string_view input,
                       std::string_view output) {
  return Banner(title_word) + Lines({"InFile:  " + std::string(input),
                                     "OutFile: " + std::string(output), "", "Success!", ""});
}

TEST(Conversion, EveryByteValueInBothDirections) {
  // Every value but 0x1A, which ends an input, in order: 0x00 to 0xFF.
  std::string all;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != 0x1A) all.push_back(static_cast<char>(byte));
  }
  TempDir dir;
  WriteFile(dir / "all", all);

  const RunResult fenwold = RunCommand({FenwoldPath(), "all", "all.1251"}, {.cwd = dir.path()});
  EXPECT_EQ(fenwold.out, SuccessRun("Lintaro", "ALL", "ALL.1251"));
  EXPECT_EQ(fenwold.status, 0);
  EXPECT_EQ(ReadFile(dir / "all.1251"), ToWin1251(all));

  const RunResult marrish = RunCommand({MarrishPath(), "all", "all.866"}, {.cwd = dir.path()});
  EXPECT_EQ(marrish.out, SuccessRun("Sedrano", "ALL", "ALL.866"));
  EXPECT_EQ(marrish.status, 0);
  EXPECT_EQ(ReadFile(dir / "all.866"), ToCp866(all));
}

// Lengths around the 1024-byte chunk and past 64 KiB, where 16-bit counts would wrap.
TEST(Conversion, LengthsAcrossChunkBoundaries) {
  for (const std::size_t size :
       {0u, 1u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 2048u, 65535u, 65536u, 65537u, 200000u}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string input = SampleBytes(size);
    WriteFile(dir / "in", input);
    const RunResult fenwold = RunCommand({FenwoldPath(), "in", "out"}, {.cwd = dir.path()});
    EXPECT_EQ(fenwold.out, SuccessRun("Lintaro", "IN", "OUT"));
    EXPECT_EQ(fenwold.status, 0);
    EXPECT_EQ(ReadFile(dir / "out"), ToWin1251(input));

    const RunResult marrish = RunCommand({MarrishPath(), "in", "back"}, {.cwd = dir.path()});
    EXPECT_EQ(marrish.status, 0);
    EXPECT_EQ(ReadFile(dir / "back"), ToCp866(input));
  }
}

// The first 0x1A ends the input wherever it lies: the bytes before it are converted, the run
// ends with "Success!", and nothing from the 0x1A on reaches the output.
TEST(Conversion, AControlZEndsTheInput) {
  for (const std::size_t offset : {0u, 1u, 1023u, 1024u, 1025u, 2047u, 2048u, 2999u}) {
    SCOPED_TRACE(offset);
    TempDir dir;
    std::string input = SampleBytes(3000);
    input[offset] = '\x1A';
    WriteFile(dir / "in", input);
    const RunResult run = RunCommand({FenwoldPath(), "in", "out"}, {.cwd = dir.path()});
    EXPECT_EQ(run.out, SuccessRun("Lintaro", "IN", "OUT"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(dir / "out"), ToWin1251(input.substr(0, offset)));
  }
}

// A long output on disk has its space set aside ahead of its writes; what lies past its end at
// the close is given back, so the file takes no more of the disk than its bytes need, however
// the input ended (its length, or a 0x1A a few MiB before it).
TEST(Conversion, ALongOutputTakesNoMoreOfTheDiskThanItsBytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  for (const std::size_t end : {13 * kMiB + 5, 20 * kMiB}) {
    SCOPED_TRACE(end);
    TempDir dir;
    std::string input = SampleBytes(20 * kMiB);
    if (end < input.size()) input[end] = '\x1A';
    WriteFile(dir / "in", input);
    const RunResult run = RunCommand({FenwoldPath(), "in", "out"}, {.cwd = dir.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(dir / "out"), ToWin1251(input.substr(0, end)));
    struct stat out;
    ASSERT_EQ(stat((dir / "out").c_str(), &out), 0);
    // The blocks of its bytes, and a little for the file system's own records of them.
    EXPECT_LE(static_cast<std::size_t>(out.st_blocks) * 512, end + 256 * 1024);
  }
}

// An input with no length of its own is converted completely, exactly as a regular file with
// the same bytes, 0x1A end included.
class NoLengthInput : public testing::TestWithParam<std::size_t> {};

std::string InputWithControlZ(std::size_t size) {
  std::string input = SampleBytes(size);
  if (size > 0) input += '\x1A' + SampleBytes(100);
  return input;
}

TEST_P(NoLengthInput, StandardInputFromAPipe) {
  TempDir dir;
  const std::string input = InputWithControlZ(GetParam());
  const RunResult run =
      RunCommand({FenwoldPath(), "/dev/stdin", "out"}, {.cwd = dir.path(), .stdin_bytes = input});
  EXPECT_EQ(run.out, SuccessRun("Lintaro", "/DEV/STDIN", "OUT"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "out"), ToWin1251(input.substr(0, GetParam())));
}

TEST_P(NoLengthInput, AFifo) {
  TempDir dir;
  const std::string input = InputWithControlZ(GetParam());
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The writer opens the FIFO once the program has opened it for reading, writes everything
  // it can, and closes it; a program that stops reading at the 0x1A makes the rest fail.
  std::thread writer([&] {
    // Without a reader a non-blocking open fails; after a minute the program is not coming.
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 3000; ++tries) {
      fd = open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, 0);
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t put = write(fd, rest.data(), rest.size());
      if (put <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    close(fd);
  });
  const RunResult run = RunCommand({MarrishPath(), "fifo", "out"}, {.cwd = dir.path()});
  writer.join();
  EXPECT_EQ(run.out, SuccessRun("Sedrano", "FIFO", "OUT"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "out"), ToCp866(input.substr(0, GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Sizes, NoLengthInput,
                         testing::Values(0u, 1u, 1023u, 1024u, 1025u, 70000u, 300000u));

TEST(Conversion, DevNullGivesAnEmptyOutput) {
  TempDir dir;
  const RunResult run = RunCommand({FenwoldPath(), "/dev/null", "out"}, {.cwd = dir.path()});
  EXPECT_EQ(run.out, SuccessRun("Lintaro", "/DEV/NULL", "OUT"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "out"), "");
}

// A regular file whose reported length is 0 although it has bytes (the kernel's files under
// /proc): the copy goes on to the input's real end.
TEST(Conversion, AFileThatReportsNoLengthIsReadToItsEnd) {
  const std::filesystem::path source = "/proc/sys/kernel/ostype";
  struct stat info {};
  if (stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) {
    GTEST_SKIP() << source << " is not a regular file of reported length 0 here";
  }
  TempDir dir;
  const RunResult run = RunCommand({FenwoldPath(), source.string(), "out"}, {.cwd = dir.path()});
  EXPECT_EQ(run.out, SuccessRun("Lintaro", "/PROC/SYS/KERNEL/OSTYPE", "OUT"));
  EXPECT_EQ(run.status, 0);
  const std::string expected = ReadFile(source);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadFile(dir / "out"), ToWin1251(expected));
}

// The bundled sample: its text up to the Ctrl-Z at its end, as the committed reference
// conversion holds it.
TEST(Conversion, TheBundledSample) {
  const std::string sample = ReadFile(SAMPLE_PATH);
  ASSERT_TRUE(sample.ends_with('\x1A'));
  TempDir dir;
  const RunResult run =
      RunCommand({FenwoldPath(), SAMPLE_PATH, "report.1251"}, {.cwd = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.ends_with(Lines({"Success!", ""}))) << run.out;
  const std::string reference = ReadFile(SAMPLE_REFERENCE_PATH);
  EXPECT_EQ(ReadFile(dir / "report.1251"), reference);
  // The written-out maps agree with the reference, so that the tests that use them stand on
  // the same ground.
  EXPECT_EQ(ToWin1251(sample.substr(0, sample.size() - 1)), reference);
}

}  // namespace
}  // namespace e2e
