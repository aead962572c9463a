// Exhausted memory, made for real with a low address-space limit (RLIMIT_AS): from the
// smallest limit upward, every run either never gets to start (the loader fails), or ends in
// one of the programs' own ways: the unguarded "Out of memory" report with status 255, a
// failure report with error 7 and status 1, or success. Never a crash.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using test_support::BuiltWithAddressSanitizer;
using test_support::Child;
using test_support::ChildOptions;
using e2e::Lines;
using e2e::TempDir;
using e2e::WriteFile;

constexpr rlim_t kKiB = 1024;

TEST(ExhaustedMemory, EveryLimitEndsInAReportOrSuccess) {
  if (BuiltWithAddressSanitizer()) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit tried here";
  }
  TempDir dir;
  WriteFile(dir / "in", e2e::SampleBytes(300000));
  int runs_that_started = 0;
  int out_of_memory_reports = 0;
  for (rlim_t limit = 1024 * kKiB; limit <= 512 * 1024 * kKiB; limit += 8 * kKiB) {
    SCOPED_TRACE("address space limit " + std::to_string(limit / kKiB) + " KiB");
    std::filesystem::remove(dir / "out");
    Child child({e2e::FenwoldPath(), "in", "out"}, {.cwd = dir.path(), .before_exec = [limit] {
                                                      const rlimit low = {limit, limit};
                                                      setrlimit(RLIMIT_AS, &low);
                                                    }});
    const int status = child.Wait();
    const std::string& out = child.out();
    // Not started: the loader could not map the program or its libraries (status 127), or
    // the kernel could not set up its stack (SIGSEGV), before any of its code ran.
    if (out.empty() && ((WIFEXITED(status) && WEXITSTATUS(status) == 127) ||
                        (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV))) {
      continue;
    }
    ++runs_that_started;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " after: " << out;
    const int code = WEXITSTATUS(status);
    if (code == 0) {
      EXPECT_TRUE(out.ends_with(Lines({"Success!", ""}))) << out;
      // The limits below the first success ran out of memory somewhere: at least one of them
      // must have said so, or the reports were never tried.
      EXPECT_GT(out_of_memory_reports, 0) << "no limit gave an out-of-memory report ("
                                          << runs_that_started << " runs started)";
      return;
    }
    if (code == 1) {
      EXPECT_TRUE(out.ends_with(Lines({"Error 7: Out of memory", ""}))) << out;
      // An open that ran out of memory made no file: no new, empty output is left behind.
      if (out.find("Can't open ") != std::string::npos) {
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << out;
      }
    } else {
      EXPECT_EQ(code, 255) << out;
      EXPECT_NE(out.find("Out of memory in module "), std::string::npos) << out;
    }
    ++out_of_memory_reports;
  }
  FAIL() << "no limit up to 512 MiB let the conversion succeed (" << runs_that_started
         << " runs started)";
}

// A command line that needs more memory than the limit leaves, taken apart before anything is
// guarded: the unguarded report, a line end and "Out of memory in module ..." with status 255.
// From the first limit at which the program writes anything, every run ends in that report or
// in the usage text (the command line holds far more than two names).
TEST(ExhaustedMemory, ALongCommandLineBeyondTheLimitIsTheUnguardedReport) {
  if (BuiltWithAddressSanitizer()) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit tried here";
  }
  const std::vector<std::string> argv(15, std::string(100000, 'a'));
  std::vector<std::string> command = {e2e::FenwoldPath()};
  command.insert(command.end(), argv.begin(), argv.end());
  const auto start = [&command](rlim_t limit) {
    return std::make_unique<Child>(
        command,
        ChildOptions{.cwd = std::filesystem::temp_directory_path(), .before_exec = [limit] {
                       const rlimit low = {limit, limit};
                       setrlimit(RLIMIT_AS, &low);
                     }});
  };
  // The first limit at which the program writes anything, roughly; the runs below it never
  // got to start or failed before writing (see the test above).
  rlim_t first = 1024 * kKiB;
  while (first <= 512 * 1024 * kKiB) {
    const std::unique_ptr<Child> child = start(first);
    child->Wait();
    if (!child->out().empty()) break;
    first += 256 * kKiB;
  }
  bool wrote = false;
  int unguarded_reports = 0;
  for (rlim_t limit = first - 256 * kKiB; limit <= 512 * 1024 * kKiB; limit += 8 * kKiB) {
    SCOPED_TRACE("address space limit " + std::to_string(limit / kKiB) + " KiB");
    const std::unique_ptr<Child> run = start(limit);
    Child& child = *run;
    const int status = child.Wait();
    if (child.out().empty() && !wrote) continue;
    wrote = true;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 0) {
      EXPECT_EQ(child.out(), e2e::Banner("Lintaro") + e2e::FenwoldUsage());
      EXPECT_GT(unguarded_reports, 0) << "no limit gave the report";
      return;
    }
    ASSERT_EQ(WEXITSTATUS(status), 255) << child.out();
    // Most often nothing else was written yet; a limit that the banner still fits in has it first.
    EXPECT_NE(child.out().find("\r\nOut of memory in module "), std::string::npos) << child.out();
    EXPECT_TRUE(child.out().ends_with("\r\n")) << child.out();
    ++unguarded_reports;
  }
  FAIL() << "no limit up to 512 MiB let the program start";
}

}  // namespace
}  // namespace faults
