// The exit status of every way a run ends, as a script sees it: 0 only after "Success!", 1
// after a failure report, 2 when the run ended without converting (the usage text, the answer
// N, the end of redirected input at the question or at the keyboard device as the input).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_helper.h"

namespace e2e {
namespace {

std::string Echo(std::string_view input, std::string_view output) {
  return Lines({"InFile:  " + std::string(input), "OutFile: " + std::string(output), ""});
}

const char kPrompt[] = "Output file exist! Replace? [Y/N] ";

struct Ending {
  std::string what;
  std::vector<std::string> args;
  // The files of the run's folder before it, by name.
  std::vector<std::pair<std::string, std::string>> files;
  std::optional<std::string> stdin_bytes;  // none: /dev/null
  std::string console;                     // after the banner
  int status;
  // The files afterwards; a name mapped to no contents must not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> left;
};

TEST(ExitStatus, EachWayARunEndsHasItsStatus) {
  const std::string text = "\x80\x81\xE0";  // АБр in cp866
  const std::vector<Ending> endings = {
      {"converted",
       {"in", "out"},
       {{"in", text}},
       {},
       Echo("IN", "OUT") + Lines({"Success!", ""}),
       0,
       {{"out", "\xC0\xC1\xF0"}}},
      {"the question at the end of input",
       {"in", "out"},
       {{"in", text}, {"out", "old"}},
       {},
       Echo("IN", "OUT") + kPrompt,
       2,
       {{"out", "old"}}},
      {"a missing input",
       {"missing", "out"},
       {},
       {},
       Echo("MISSING", "OUT") + Lines({"Can't open input file!", "Error 53: File not found", ""}),
       1,
       {{"out", std::nullopt}}},
      {"no names", {}, {}, {}, FenwoldUsage(), 2, {}},
      {"one name", {"in"}, {{"in", text}}, {}, FenwoldUsage(), 2, {{"in", text}}},
      // A name with a blank, quoted for the shell, is two words to the program.
      {"a name with a blank",
       {"my text.866", "out"},
       {{"my text.866", text}},
       {},
       FenwoldUsage(),
       2,
       {{"out", std::nullopt}}},
      {"keys piped to the question",
       {"in", "out"},
       {{"in", text}, {"out", "old"}},
       "y\r\n",
       Echo("IN", "OUT") + kPrompt,
       2,
       {{"out", "old"}}},
      // The keyboard device as the input: its length fails with error 5, which the first read
      // reports; the end of redirected input before it ends the run with the new output empty.
      {"the keyboard device at the end of input",
       {"KYBD:", "out"},
       {},
       {},
       Echo("KYBD:", "OUT"),
       2,
       {{"out", ""}}},
      {"the keyboard device with an empty pipe",
       {"kybd:", "out"},
       {},
       "",
       Echo("KYBD:", "OUT"),
       2,
       {{"out", ""}}},
      {"the keyboard device with piped data",
       {"KYBD:", "out"},
       {},
       "abc",
       Echo("KYBD:", "OUT") +
           Lines({"Can't read from input file!", "Error 5: Illegal function call", ""}),
       1,
       {{"out", ""}}},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.what);
    TempDir dir;
    for (const auto& [name, contents] : ending.files) WriteFile(dir / name, contents);
    std::vector<std::string> argv = {FenwoldPath()};
    argv.insert(argv.end(), ending.args.begin(), ending.args.end());
    const RunResult run = RunCommand(argv, {.cwd = dir.path(), .stdin_bytes = ending.stdin_bytes});
    EXPECT_EQ(run.out, Banner("Lintaro") + ending.console);
    EXPECT_EQ(run.status, ending.status);
    for (const auto& [name, contents] : ending.left) {
      if (contents) {
        EXPECT_EQ(ReadFile(dir / name), *contents) << name;
      } else {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
      }
    }
  }
}

// On the terminal the keyboard device reads the first key typed, and that read reports the
// error 5 of the length taken before it.
TEST(ExitStatus, TheKeyboardDeviceOnTheTerminalFailsAtTheFirstKey) {
  TempDir dir;
  Terminal terminal(dir.path(), Exec({FenwoldPath(), "KYBD:", "out"}) + " > console");
  ASSERT_TRUE(WaitForFileEnding(dir / "console", Echo("KYBD:", "OUT")));
  EXPECT_TRUE(terminal.KeysUntil({"x"}, [&] { return terminal.Ended(); }));
  EXPECT_EQ(terminal.WaitForExit(), 1);
  EXPECT_EQ(ReadFile(dir / "console"),
            Banner("Lintaro") + Echo("KYBD:", "OUT") +
                Lines({"Can't read from input file!", "Error 5: Illegal function call", ""}));
  EXPECT_EQ(ReadFile(dir / "out"), "");
}

// The script line of docs/posix.md: the input is removed only when the run converted it.
TEST(ExitStatus, AScriptRemovesTheInputOnlyAfterAConversion) {
  const std::string line = ShellQuote(FenwoldPath()) + " a.866 a.txt && rm a.866";
  TempDir dir;
  WriteFile(dir / "a.866", "\x80");
  WriteFile(dir / "a.txt", "old");
  // The question, with no one to answer it (standard input at its end), converts nothing.
  EXPECT_EQ(RunCommand({"sh", "-c", line}, {.cwd = dir.path()}).status, 2);
  EXPECT_EQ(ReadFile(dir / "a.866"), "\x80");
  EXPECT_EQ(ReadFile(dir / "a.txt"), "old");

  std::filesystem::remove(dir / "a.txt");
  EXPECT_EQ(RunCommand({"sh", "-c", line}, {.cwd = dir.path()}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.866"));
  EXPECT_EQ(ReadFile(dir / "a.txt"), "\xC0");
}

}  // namespace
}  // namespace e2e
