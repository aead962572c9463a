// The programs' main paths under valgrind's memcheck: no invalid access, no use of an
// uninitialised value, and every block freed by the end of the run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::Banner;
using e2e::Lines;
using e2e::ReadFile;
using e2e::TempDir;
using e2e::WriteFile;
using test_support::BuiltWithAddressSanitizer;
using test_support::Terminal;

// valgrind's status when it found an error or a leak.
constexpr int kMemcheckFailed = 99;

// Fixture that runs a program under valgrind in a private folder and tells the outcome from one
// number. valgrind passes the program's own exit status through unless it found an error, when it
// ends with kMemcheckFailed instead. So a test that expects 0, 1 or 2 checks memory and behaviour
// at once, and must never expect 99.
class Memcheck : public testing::Test {
 protected:
  void SetUp() override {
    if (BuiltWithAddressSanitizer()) {
      GTEST_SKIP() << "valgrind cannot run programs built with AddressSanitizer";
    }
    // `command -v` is built into the shell, so it has to go through sh. A skip here returns from
    // SetUp, and the test body does not run.
    if (e2e::RunCommand({"sh", "-c", "command -v valgrind"}).status != 0) {
      GTEST_SKIP() << "valgrind is not installed";
    }
    WriteFile(dir_ / "in", input_);
  }

  // Blocks still reachable at exit count as errors too, since every leak kind is both shown and
  // made an error. The log file keeps valgrind's messages out of the program's output, which the
  // tests compare exactly. MEMCHECK_SUPPRESSIONS must be a string literal, because it is joined to
  // the option at compile time.
  std::vector<std::string> Under(const std::string& program, std::vector<std::string> args) {
    std::vector<std::string> argv = {"valgrind",
                                     "--quiet",
                                     "--error-exitcode=" + std::to_string(kMemcheckFailed),
                                     "--leak-check=full",
                                     "--show-leak-kinds=all",
                                     "--errors-for-leak-kinds=all",
                                     "--suppressions=" MEMCHECK_SUPPRESSIONS,
                                     "--log-file=" + (dir_ / "memcheck.log").string(),
                                     program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  e2e::RunResult Run(const std::string& program, std::vector<std::string> args) {
    return e2e::RunCommand(Under(program, std::move(args)), {.cwd = dir_.path()});
  }

  // Each run overwrites the log, so this tells of the latest run only: check one run's status
  // before starting the next.
  std::string Log() { return ReadFile(dir_ / "memcheck.log"); }

  TempDir dir_;
  const std::string input_ = e2e::SampleBytes(70000);
};

TEST_F(Memcheck, TheUsageText) {
  const e2e::RunResult fenwold = Run(e2e::FenwoldPath(), {});
  EXPECT_EQ(fenwold.status, 2) << Log();
  EXPECT_EQ(fenwold.out, Banner("Lintaro") + e2e::FenwoldUsage());
  const e2e::RunResult marrish = Run(e2e::MarrishPath(), {"onename"});
  EXPECT_EQ(marrish.status, 2) << Log();
  EXPECT_EQ(marrish.out, Banner("Sedrano") + e2e::MarrishUsage());
}

TEST_F(Memcheck, AConversionInEachDirection) {
  const e2e::RunResult fenwold = Run(e2e::FenwoldPath(), {"in", "win"});
  EXPECT_EQ(fenwold.status, 0) << Log();
  EXPECT_EQ(ReadFile(dir_ / "win"), e2e::ToWin1251(input_));
  const e2e::RunResult marrish = Run(e2e::MarrishPath(), {"in", "dos"});
  EXPECT_EQ(marrish.status, 0) << Log();
  EXPECT_EQ(ReadFile(dir_ / "dos"), e2e::ToCp866(input_));
}

TEST_F(Memcheck, FailureReports) {
  // Status 1 is the program's own failure status; a block left unfreed on this early exit would
  // turn it into 99.
  const e2e::RunResult no_input = Run(e2e::FenwoldPath(), {"missing", "out"});
  EXPECT_EQ(no_input.status, 1) << Log();
  EXPECT_TRUE(no_input.out.ends_with(Lines({"Error 53: File not found", ""})));
  // The input is open when the output fails.
  const e2e::RunResult no_output = Run(e2e::FenwoldPath(), {"in", "nowhere/out"});
  EXPECT_EQ(no_output.status, 1) << Log();
  EXPECT_TRUE(no_output.out.ends_with(Lines({"Error 76: Path not found", ""})));
}

TEST_F(Memcheck, TheEndOfRedirectedInputAtThePrompt) {
  // The existing file is what brings up the question.
  WriteFile(dir_ / "out", "old");
  const e2e::RunResult run = Run(e2e::FenwoldPath(), {"in", "out"});
  EXPECT_EQ(run.status, 2) << Log();
  EXPECT_TRUE(run.out.ends_with("Replace? [Y/N] "));
  EXPECT_EQ(ReadFile(dir_ / "out"), "old");
}

// On a real terminal: the screen, raw keyboard and the answers N and Y.
class MemcheckAtThePrompt : public Memcheck, public testing::WithParamInterface<const char*> {};

TEST_P(MemcheckAtThePrompt, Answered) {
  WriteFile(dir_ / "out", "old");
  // The terminal starts the command itself, so this takes the argument list from Under rather than
  // calling Run.
  Terminal pane(dir_.path(), e2e::Exec(Under(e2e::FenwoldPath(), {"in", "out"})));
  ASSERT_TRUE(pane.WaitForScreen("Replace? [Y/N]")) << pane.Screen();
  ASSERT_TRUE(e2e::AnswerOnScreen(pane, GetParam())) << pane.Screen();
  const bool yes = std::string(GetParam()) == "y";
  // Waiting comes first, because the output and the log are complete only after the exit. For "n"
  // the status is 2 and "old" stays; for "y" it is 0 and the file holds the converted input.
  EXPECT_EQ(pane.WaitForExit(), yes ? 0 : 2) << Log();
  EXPECT_EQ(ReadFile(dir_ / "out"), yes ? e2e::ToWin1251(input_) : "old");
}

INSTANTIATE_TEST_SUITE_P(Faults, MemcheckAtThePrompt, testing::Values("n", "y"));

}  // namespace
}  // namespace faults
