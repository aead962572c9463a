// Exhausted memory, made for real with a low address-space limit (RLIMIT_AS): from the
// smallest limit upward, every run either never gets to start (the loader fails), or ends in
// one of the programs' own ways: the unguarded "Out of memory" report with status 255, a
// failure report with error 7 and status 1, or success. Never a crash.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::Lines;
using e2e::TempDir;
using e2e::WriteFile;
using test_support::BuiltWithAddressSanitizer;
using test_support::Child;
using test_support::ChildOptions;
using test_support::Terminal;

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
      EXPECT_GT(out_of_memory_reports, 0)
          << "no limit gave an out-of-memory report (" << runs_that_started << " runs started)";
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
    if (WEXITSTATUS(status) == 2) {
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

// Exhausted memory after the start, outside the guards (two names of 100000 bytes, copied
// when the command line is taken apart and echoed): an ordinary unguarded failure, whose report
// names the procedure that ran out, not the handler. Found first with the output on a pipe, a
// limit of that window on a terminal then shows the exit pause, ends with 255 after a key, and
// leaves the terminal's modes as they were.
TEST(ExhaustedMemory, AfterTheStartOutsideTheGuardsIsAnUnguardedFailureWithTheExitPause) {
  if (BuiltWithAddressSanitizer()) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit tried here";
  }
  const std::vector<std::string> command = {e2e::FenwoldPath(), std::string(100000, 'a'),
                                            std::string(100000, 'b')};
  // The limits at which the banner is written and memory then runs out, up to the first few
  // runs that get as far as the open (and fail there: the names are too long).
  std::vector<rlim_t> after_the_start;
  int runs_past_the_names = 0;
  for (rlim_t limit = 1024 * kKiB; limit <= 512 * 1024 * kKiB && runs_past_the_names < 8;
       limit += 16 * kKiB) {
    SCOPED_TRACE("address space limit " + std::to_string(limit / kKiB) + " KiB");
    Child child(command, {.cwd = std::filesystem::temp_directory_path(), .before_exec = [limit] {
                            const rlimit low = {limit, limit};
                            setrlimit(RLIMIT_AS, &low);
                          }});
    const int status = child.Wait();
    const std::string& out = child.out();
    if (!out.starts_with(e2e::Banner("Lintaro"))) continue;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) != 255) {
      ++runs_past_the_names;
      continue;
    }
    EXPECT_NE(out.find("\r\nOut of memory in module "), std::string::npos) << out;
    EXPECT_EQ(out.find("in module PROGRAM"), std::string::npos) << out;
    after_the_start.push_back(limit);
  }
  ASSERT_GE(after_the_start.size(), 3u) << "no window of limits runs out after the start";

  // From the middle of the window outward: the terminal's start takes a little more memory,
  // and the layout of a process varies from run to run.
  const auto middle =
      after_the_start.begin() + static_cast<std::ptrdiff_t>(after_the_start.size() / 2);
  std::vector<rlim_t> tries(middle, after_the_start.end());
  tries.insert(tries.end(), after_the_start.begin(), middle);
  for (const rlim_t limit : tries) {
    SCOPED_TRACE("on a terminal, address space limit " + std::to_string(limit / kKiB) + " KiB");
    TempDir dir;
    // The names are made by the shell (tmux takes no command line as long as theirs), and the
    // program's status is kept in a file of the folder, so that its end can be watched for.
    Terminal pane(
        dir.path(),
        "a=$(printf %100000s '' | tr ' ' a) b=$(printf %100000s '' | tr ' ' b) && (ulimit -v " +
            std::to_string(limit / kKiB) + " && exec " +
            test_support::ShellQuote(e2e::FenwoldPath()) + " \"$a\" \"$b\"); echo $? > status");
    if (!pane.WaitForScreen("Press any key to return to system")) {
      ASSERT_GE(pane.WaitForExit(), 0) << pane.Screen();
      continue;
    }
    EXPECT_NE(pane.Screen().find("Out of memory in module "), std::string::npos) << pane.Screen();
    EXPECT_EQ(pane.Screen().find("in module PROGRAM"), std::string::npos) << pane.Screen();
    // A key typed in the pause's first moments is thrown away: typed again until one is taken.
    ASSERT_TRUE(pane.KeysUntil({"x"}, [&] { return std::filesystem::exists(dir / "status"); }));
    EXPECT_EQ(pane.WaitForExit(), 0);
    EXPECT_EQ(e2e::ReadFile(dir / "status"), "255\n");
    EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
    return;
  }
  FAIL() << "no limit of the window ran out after the start on a terminal";
}

}  // namespace
}  // namespace faults
