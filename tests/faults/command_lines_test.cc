// Hostile command lines: every byte value in names, the longest command line the kernel
// takes, and names longer than the host allows. Each gets a clear failure report or the
// usage text, never a crash.

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::Banner;
using e2e::FailedRun;
using e2e::Lines;
using e2e::ReadFile;
using e2e::RunCommand;
using e2e::TempDir;
using e2e::WriteFile;
using test_support::Child;

// A name as the echo line shows it in the C.UTF-8 locale: a to z upper-cased, a byte that does
// not decode and a control byte (0 to 31) as '?'.
std::string Shown(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte < 0x20) {
      shown += '?';
    } else if (byte >= 'a' && byte <= 'z') {
      shown += static_cast<char>(byte - 'a' + 'A');
    } else {
      shown += c;
    }
  }
  return shown;
}

// Each byte from 1 to 255 inside both names. The input exists under its name wherever the
// host allows the name.
TEST(HostileCommandLine, EveryByteValueInNames) {
  TempDir dir;
  const std::string text = e2e::SampleBytes(3000);
  for (int value = 1; value <= 255; ++value) {
    SCOPED_TRACE("byte " + std::to_string(value));
    const char byte = static_cast<char>(value);
    const std::string input = std::string("in") + byte + "put";
    const std::string output = std::string("out") + byte + "put";
    if (byte != '/') WriteFile(dir / input, text);
    const e2e::RunResult run = RunCommand({e2e::FenwoldPath(), input, output}, {.cwd = dir.path()});
    if (byte == '\r' || byte == ' ') {
      // The command text ends at a CR (one name is left); a blank makes four names.
      EXPECT_EQ(run.out, Banner("Lintaro") + e2e::FenwoldUsage());
      EXPECT_EQ(run.status, 2);
    } else if (value < 0x20 || byte == '*' || byte == '?') {
      // The echo lines show a control byte as '?' (the name is opened as it was given).
      EXPECT_EQ(run.out, FailedRun(Shown(input), Shown(output), "Can't open input file!",
                                   "Error 64: Bad file name"));
      EXPECT_EQ(run.status, 1);
    } else if (byte == '/') {
      EXPECT_EQ(run.out, FailedRun(Shown(input), Shown(output), "Can't open input file!",
                                   "Error 76: Path not found"));
      EXPECT_EQ(run.status, 1);
    } else {
      EXPECT_EQ(run.out,
                Banner("Lintaro") + Lines({"InFile:  " + Shown(input), "OutFile: " + Shown(output),
                                           "", "Success!", ""}));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(ReadFile(dir / output), e2e::ToWin1251(text));
    }
    EXPECT_TRUE(run.err.empty()) << run.err;
    if (byte != '/') {
      EXPECT_EQ(ReadFile(dir / input), text);
    }
  }
}

// The longest single argument the kernel passes (MAX_ARG_STRLEN: 32 pages, its terminator
// included).
constexpr std::size_t kLongestArgument = 32 * 4096 - 1;

// As many of the longest arguments as the kernel takes in one command line: far more than
// two names, so the usage text.
TEST(HostileCommandLine, TheLargestCommandLineTheKernelTakes) {
  const std::string argument(kLongestArgument, 'a');
  std::vector<std::string> argv = {e2e::FenwoldPath()};
  const long limit = sysconf(_SC_ARG_MAX);
  ASSERT_GT(limit, 0);
  while (static_cast<long>((argv.size() + 1) * (kLongestArgument + 1 + sizeof(char*))) < limit) {
    argv.push_back(argument);
  }
  // The environment shares the limit: drop arguments until the kernel takes the command line.
  e2e::RunResult run;
  for (; argv.size() > 3; argv.pop_back()) {
    Child child(argv, {.cwd = std::filesystem::temp_directory_path()});
    const int status = child.Wait();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && child.out().empty()) continue;
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(child.out(), Banner("Lintaro") + e2e::FenwoldUsage());
    RecordProperty("arguments", static_cast<int>(argv.size() - 1));
    return;
  }
  FAIL() << "the kernel took no command line of long arguments";
}

// Two names of the longest argument each: far past the longest name, so the first open fails.
TEST(HostileCommandLine, TwoNamesOfTheLongestArgument) {
  TempDir dir;
  const std::string input(kLongestArgument, 'i');
  const std::string output(kLongestArgument, 'o');
  const e2e::RunResult run = RunCommand({e2e::FenwoldPath(), input, output}, {.cwd = dir.path()});
  EXPECT_EQ(run.out,
            FailedRun(std::string(kLongestArgument, 'I'), std::string(kLongestArgument, 'O'),
                      "Can't open input file!", "Error 64: Bad file name"));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// One component past NAME_MAX, and a path past PATH_MAX made of short components, as the
// input and as the output.
TEST(HostileCommandLine, NamesLongerThanTheHostAllows) {
  TempDir dir;
  WriteFile(dir / "in", "text");
  const std::string long_component(NAME_MAX + 1, 'n');
  std::string long_path;
  while (long_path.size() <= PATH_MAX) long_path += "d/";
  long_path += "x";
  for (const std::string& name : {long_component, long_path}) {
    SCOPED_TRACE(name.size());
    const e2e::RunResult as_input =
        RunCommand({e2e::FenwoldPath(), name, "out"}, {.cwd = dir.path()});
    EXPECT_EQ(as_input.out,
              FailedRun(Shown(name), "OUT", "Can't open input file!", "Error 64: Bad file name"));
    EXPECT_EQ(as_input.status, 1);
    const e2e::RunResult as_output =
        RunCommand({e2e::FenwoldPath(), "in", name}, {.cwd = dir.path()});
    EXPECT_EQ(as_output.out,
              FailedRun("IN", Shown(name), "Can't open output file!", "Error 64: Bad file name"));
    EXPECT_EQ(as_output.status, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  EXPECT_EQ(ReadFile(dir / "in"), "text");
}

}  // namespace
}  // namespace faults
