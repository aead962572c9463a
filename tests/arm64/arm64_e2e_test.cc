// The 64-bit ARM Linux programs (a cross build, ARM64_BUILD_DIR) run whole under user-mode
// emulation (qemu-aarch64, with the ARM64 C and C++ libraries of the cross compiler), as a user
// runs them: redirected, each run made side by side with this build's program in a folder of
// its own and compared byte for byte (console output, standard error, exit status, the files
// left behind), and on a tmux pane, where the emulated program talks to a real terminal and its
// screen is compared with this build's program's on a pane of the same size.
//
// What the emulator cannot show is left to the unit tests run under it and said in
// .ci/arm64-leg; nothing here measures speed (an emulated run gives no figure of the machine).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_helper.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kQemu = QEMU_AARCH64;
const std::string kArm64Fenwold = ARM64_FENWOLD_PATH;
const std::string kArm64Marrish = ARM64_MARRISH_PATH;

// Why the ARM64 programs cannot be run here, or nothing when they can.
std::optional<std::string> WhyNoArm64Run() {
  if (std::string(ARM64_BUILD_DIR).empty()) {
    return "no ARM64 build: configure with -DARM64_BUILD_DIR=<build-arm64> (.ci/arm64-leg does)";
  }
  for (const std::string& path : {kArm64Fenwold, kArm64Marrish}) {
    if (!fs::exists(path)) return path + " is not built";
  }
  if (RunCommand({"sh", "-c", "command -v " + ShellQuote(kQemu)}).status != 0) {
    return kQemu + " is missing (Debian: qemu-user)";
  }
  if (!fs::exists(ARM64_LIBRARIES "/lib/ld-linux-aarch64.so.1")) {
    return "no ARM64 C library in " ARM64_LIBRARIES " (Debian: g++-aarch64-linux-gnu)";
  }
  return std::nullopt;
}

#define SKIP_WITHOUT_ARM64_RUN()                                \
  do {                                                          \
    if (const auto why = WhyNoArm64Run()) GTEST_SKIP() << *why; \
  } while (false)

std::vector<std::string> Arm64Command(Program program, const std::vector<std::string>& args) {
  // The libraries of the cross compiler, all of them (cmake/aarch64-linux-gnu.cmake says why).
  std::vector<std::string> command = {kQemu,
                                      "-L",
                                      ARM64_LIBRARIES,
                                      "-E",
                                      "LD_LIBRARY_PATH=/lib",
                                      program == Program::kFenwold ? kArm64Fenwold : kArm64Marrish};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Runs the scenario with this build's program and with the ARM64 one, each in a fresh folder
// set up alike, and expects the same bytes on both streams, exit status and files. Returns the
// ARM64 run.
RunResult ExpectSameAsX86(const Scenario& s) {
  SCOPED_TRACE(s.what);
  TempDir x86_dir;
  TempDir arm64_dir;
  s.set_up(x86_dir.path());
  s.set_up(arm64_dir.path());
  const RunResult x86 = RunCommand(BuiltCommand(s.program, s.args),
                                   {.cwd = x86_dir.path(), .stdin_bytes = s.stdin_bytes});
  const RunResult arm64 = RunCommand(Arm64Command(s.program, s.args),
                                     {.cwd = arm64_dir.path(), .stdin_bytes = s.stdin_bytes});
  EXPECT_EQ(arm64.out, x86.out);
  EXPECT_EQ(arm64.err, x86.err);
  EXPECT_EQ(arm64.status, x86.status);
  EXPECT_EQ(FilesIn(arm64_dir.path()), FilesIn(x86_dir.path()));
  return arm64;
}

void Put(const fs::path& dir, const std::string& name, const std::string& bytes) {
  WriteFile(dir / name, bytes);
}

std::string Sample() { return ReadFile(SAMPLE_PATH); }

TEST(Arm64Redirected, UsageTextsAndBanners) {
  SKIP_WITHOUT_ARM64_RUN();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"only-one"}, {"one", "two", "three"}}) {
    const RunResult fenwold = ExpectSameAsX86({"fenwold usage", Program::kFenwold, args});
    EXPECT_EQ(fenwold.out, Banner("Lintaro") + FenwoldUsage());
    EXPECT_EQ(fenwold.status, 2);
    const RunResult marrish = ExpectSameAsX86({"marrish usage", Program::kMarrish, args});
    EXPECT_EQ(marrish.out, Banner("Sedrano") + MarrishUsage());
    EXPECT_EQ(marrish.status, 2);
  }
}

// The sample converts to the committed reference; every byte value through both programs at
// lengths on both sides of the plain loop's share of a run, so that the NEON kernel recodes
// the rest (and the 1024-byte chunk and the file buffer are crossed).
TEST(Arm64Redirected, ConversionsBothWaysAreByteExact) {
  SKIP_WITHOUT_ARM64_RUN();
  const std::string sample = Sample();
  ExpectSameAsX86(
      {"the sample", Program::kFenwold, {"report.866", "report.txt"}, [&](const fs::path& dir) {
         Put(dir, "report.866", sample);
       }});
  TempDir dir;
  Put(dir.path(), "report.866", sample);
  ASSERT_EQ(RunCommand(Arm64Command(Program::kFenwold, {"report.866", "report.1251"}),
                       {.cwd = dir.path()})
                .status,
            0);
  EXPECT_EQ(ReadFile(dir / "report.1251"), ReadFile(SAMPLE_REFERENCE_PATH));

  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1025},
                                 std::size_t{70000}, std::size_t{3 << 20}}) {
    const std::string bytes = SampleBytes(size);
    for (const Program program : {Program::kFenwold, Program::kMarrish}) {
      const RunResult run = ExpectSameAsX86({"every byte value, " + std::to_string(size) + " bytes",
                                             program,
                                             {"in", "out"},
                                             [&](const fs::path& d) { Put(d, "in", bytes); }});
      EXPECT_EQ(run.status, 0);
    }
    TempDir d;
    Put(d.path(), "in", bytes);
    RunCommand(Arm64Command(Program::kFenwold, {"in", "out"}), {.cwd = d.path()});
    EXPECT_EQ(ReadFile(d / "out"), ToWin1251(bytes)) << size << " bytes";
  }
}

TEST(Arm64Redirected, TheFirstEndOfTextByteEndsTheInput) {
  SKIP_WITHOUT_ARM64_RUN();
  ExpectSameAsX86({"0x1A", Program::kFenwold, {"in", "out"}, [](const fs::path& d) {
                     Put(d, "in", "\x80\x81\r\n\x1a\x82 after");
                   }});
}

// Names in the locale's charset are echoed in cp866; a byte the charset cannot decode, too.
TEST(Arm64Redirected, EchoLinesShowNamesInCp866) {
  SKIP_WITHOUT_ARM64_RUN();
  const std::string input = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt";  // отчёт.txt
  const std::string output = "\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3-\xE2\x82\xAC.txt";
  ExpectSameAsX86({"Cyrillic names", Program::kMarrish, {input, output}, [&](const fs::path& d) {
                     Put(d, input, "x");
                   }});
  ExpectSameAsX86(
      {"an undecodable byte", Program::kFenwold, {"a\xFF", "b"}, [&](const fs::path& d) {
         Put(d, "a\xFF", "x");
       }});
}

TEST(Arm64Redirected, FailureLinesAndExitStatuses) {
  SKIP_WITHOUT_ARM64_RUN();
  const auto input = [](const fs::path& d) { Put(d, "in.txt", "text"); };
  const std::vector<Scenario> scenarios = {
      {"missing input", Program::kFenwold, {"missing.txt", "out.txt"}},
      {"input in a missing folder", Program::kFenwold, {"nowhere/in.txt", "out.txt"}},
      {"output in a missing folder", Program::kFenwold, {"in.txt", "nowhere/out.txt"}, input},
      {"the same file twice", Program::kFenwold, {"in.txt", "./in.txt"}, input},
      {"folder as output",
       Program::kMarrish,
       {"in.txt", "sub"},
       [&](const fs::path& d) {
         input(d);
         fs::create_directory(d / "sub");
       }},
      {"folder as input",
       Program::kMarrish,
       {"sub", "out.txt"},
       [](const fs::path& d) { fs::create_directory(d / "sub"); }},
  };
  for (const Scenario& scenario : scenarios) {
    const RunResult run = ExpectSameAsX86(scenario);
    EXPECT_NE(run.status, 0) << scenario.what;
  }
}

// The question with redirected input: each answer as the keys come, and the end of the input.
TEST(Arm64Redirected, ThePromptWithRedirectedInput) {
  SKIP_WITHOUT_ARM64_RUN();
  const auto files = [](const fs::path& d) {
    Put(d, "in", "new text \x80");
    Put(d, "out", "old text");
  };
  for (const std::optional<std::string>& keys :
       std::vector<std::optional<std::string>>{std::nullopt, "", "y", "n", "xY", "N\r\n"}) {
    ExpectSameAsX86(
        {"keys " + (keys ? *keys : "none"), Program::kFenwold, {"in", "out"}, files, keys});
  }
}

// Standard input as the input file, through a pipe: no length known ahead.
TEST(Arm64Redirected, APipeAsTheInput) {
  SKIP_WITHOUT_ARM64_RUN();
  const std::string bytes = SampleBytes(100000);
  ExpectSameAsX86(
      {"/dev/stdin", Program::kFenwold, {"/dev/stdin", "out"}, [](const fs::path&) {}, bytes});
}

// The command that runs `command` on the pane, with sh's exec.
std::string OnThePane(const std::vector<std::string>& command) { return Exec(command); }

// Runs `args` of `program` on a pane for this build's program and for the ARM64 one, types
// `answer` at the question when there is one, and expects the same screen, exit status and
// files.
void ExpectSameScreenAsX86(Program program, const std::vector<std::string>& args,
                           const std::function<void(const fs::path&)>& set_up,
                           const std::string& answer) {
  std::vector<std::string> screens;
  std::vector<int> statuses;
  std::vector<std::vector<std::pair<std::string, std::string>>> files;
  for (const auto& command : {BuiltCommand(program, args), Arm64Command(program, args)}) {
    TempDir dir;
    set_up(dir.path());
    Terminal terminal(dir.path(), OnThePane(command));
    // A key typed before the program has the terminal would be echoed by the terminal itself;
    // the question is drawn after the program took it.
    if (!answer.empty()) {
      EXPECT_TRUE(terminal.WaitForScreen("Replace? [Y/N]")) << terminal.Screen();
      EXPECT_TRUE(AnswerOnScreen(terminal, answer)) << terminal.Screen();
    }
    statuses.push_back(terminal.WaitForExit());
    screens.push_back(terminal.Screen());
    files.push_back(FilesIn(dir.path()));
  }
  EXPECT_EQ(screens[1], screens[0]);
  EXPECT_EQ(statuses[1], statuses[0]);
  EXPECT_EQ(files[1], files[0]);
}

TEST(Arm64Screen, TheSampleOnTheScreen) {
  SKIP_WITHOUT_ARM64_RUN();
  const std::string sample = Sample();
  ExpectSameScreenAsX86(
      Program::kFenwold, {"report.866", "report.1251"},
      [&](const fs::path& d) { Put(d, "report.866", sample); }, "");
}

TEST(Arm64Screen, TheQuestionAnsweredOnTheKeyboard) {
  SKIP_WITHOUT_ARM64_RUN();
  const auto files = [](const fs::path& d) {
    Put(d, "in", "\x80\x81");
    Put(d, "out", "old");
  };
  ExpectSameScreenAsX86(Program::kFenwold, {"in", "out"}, files, "y");
  ExpectSameScreenAsX86(Program::kMarrish, {"in", "out"}, files, "n");
}

// Ctrl-C at the question reaches the emulated program as SIGINT, which it takes over: the run
// goes on waiting and the answer still counts.
TEST(Arm64Screen, CtrlCAtTheQuestionDoesNotEndTheRun) {
  SKIP_WITHOUT_ARM64_RUN();
  TempDir dir;
  Put(dir.path(), "in", "\x80\x81");
  Put(dir.path(), "out", "old");
  Terminal terminal(dir.path(), OnThePane(Arm64Command(Program::kFenwold, {"in", "out"})));
  ASSERT_TRUE(terminal.WaitForScreen("Replace? [Y/N]")) << terminal.Screen();
  terminal.Keys({"C-c"});
  RunCommand({"sleep", "0.3"});
  EXPECT_FALSE(terminal.Ended());
  EXPECT_TRUE(AnswerOnScreen(terminal, "y")) << terminal.Screen();
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(ReadFile(dir / "out"), "\xC0\xC1");
}

}  // namespace
}  // namespace e2e
