// The replace prompt: keys typed on a real pseudo-terminal inside tmux, and redirected input;
// the same file as input and output; the programs on the screen.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_helper.h"

namespace e2e {
namespace {

const char kPrompt[] = "Output file exist! Replace? [Y/N] ";

std::string Echo(std::string_view input, std::string_view output) {
  return Lines({"InFile:  " + std::string(input), "OutFile: " + std::string(output), ""});
}

// With redirected input the type-ahead discard reads standard input to its end, and that end
// ends the run: the prompt without a line end, status 2 (nothing converted), both files as they
// were.
TEST(RedirectedPrompt, TheEndOfInputEndsTheRunAtThePrompt) {
  const std::vector<std::optional<std::string>> inputs = {std::nullopt, "", "y", "Y\r\n",
                                                          "n\r\nY\r\n"};
  for (const std::optional<std::string>& keys : inputs) {
    SCOPED_TRACE(keys ? *keys : "/dev/null");
    TempDir dir;
    WriteFile(dir / "in", "new text");
    WriteFile(dir / "out", "old text");
    const RunResult run =
        RunCommand({FenwoldPath(), "in", "out"}, {.cwd = dir.path(), .stdin_bytes = keys});
    EXPECT_EQ(run.out, Banner("Lintaro") + Echo("IN", "OUT") + kPrompt);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(ReadFile(dir / "in"), "new text");
    EXPECT_EQ(ReadFile(dir / "out"), "old text");
  }
}

// A FIFO as the output exists: the prompt guards it, and asking never waits for a reader.
TEST(RedirectedPrompt, AFifoOutputIsAnExistingFile) {
  TempDir dir;
  WriteFile(dir / "in", "text");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const RunResult run = RunCommand({MarrishPath(), "in", "fifo"}, {.cwd = dir.path()});
  EXPECT_EQ(run.out, Banner("Sedrano") + Echo("IN", "FIFO") + kPrompt);
  EXPECT_EQ(run.status, 2);
}

// A regular file that exists but cannot be read still exists: the prompt guards it.
TEST(RedirectedPrompt, AnUnreadableOutputIsAnExistingFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  if (RunCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "true"}).status !=
      0) {
    GTEST_SKIP() << "setpriv cannot change to user 65534 here";
  }
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  WriteFile(dir / "in", "text");
  std::filesystem::permissions(dir / "in", std::filesystem::perms(0644));
  WriteFile(dir / "out", "kept");
  std::filesystem::permissions(dir / "out", std::filesystem::perms::none);
  const RunResult run = RunCommand(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", FenwoldPath(), "in", "out"},
      {.cwd = dir.path()});
  EXPECT_EQ(run.out, Banner("Lintaro") + Echo("IN", "OUT") + kPrompt);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(ReadFile(dir / "out"), "kept");
}

// A run on the terminal with its console output redirected to a file, so that the bytes can
// be checked exactly while the keys come from the pseudo-terminal.
class TerminalPrompt : public testing::Test {
 protected:
  struct Answered {
    std::string console;
    int status;
  };

  // Runs fenwold in dir_ from `input` to `output` (which must exist), types `keys` once the
  // prompt is written, and waits for the end. `before` runs in the shell first.
  Answered Answer(const std::string& input, const std::string& output,
                  const std::vector<std::string>& keys, const std::string& before = "") {
    std::filesystem::remove(dir_ / "console");
    Terminal terminal(dir_.path(), before + "exec " + ShellQuote(FenwoldPath()) + " " +
                                       ShellQuote(input) + " " + ShellQuote(output) + " > console");
    EXPECT_TRUE(WaitForFileEnding(dir_ / "console", kPrompt)) << "no prompt";
    AfterPrompt(terminal);
    EXPECT_TRUE(TypeAnswer(terminal, keys)) << "no answer echoed";
    const int status = terminal.WaitForExit();
    return {ReadFile(dir_ / "console"), status};
  }

  virtual void AfterPrompt(Terminal&) {}

  // Types `keys` at the prompt and their last key again until the console shows an answer
  // after the prompt: a key typed while the prompt is thrown away what was typed ahead is lost.
  // REQUIRES: the console holds the prompt.
  bool TypeAnswer(Terminal& terminal, const std::vector<std::string>& keys) {
    const std::size_t asked =
        ReadFile(dir_ / "console").find(kPrompt) + std::string_view(kPrompt).size();
    return terminal.KeysUntil(keys, [&] { return ReadFile(dir_ / "console").size() > asked; });
  }

  TempDir dir_;
};

// The cp866 capital Sha (0x98) upper-cases to "Y", so it answers yes as well.
TEST_F(TerminalPrompt, YesReplacesTheOutput) {
  for (const std::string key : {"y", "Y", "\xD0\xA8"}) {
    SCOPED_TRACE(key);
    WriteFile(dir_ / "in", "new text");
    WriteFile(dir_ / "out", SampleBytes(5000));
    const Answered run = Answer("in", "out", {key});
    EXPECT_EQ(run.console,
              Banner("Lintaro") + Echo("IN", "OUT") + kPrompt + Lines({"Y", "", "Success!", ""}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(dir_ / "out"), "new text");
  }
}

TEST_F(TerminalPrompt, NoLeavesTheOutputAsItWas) {
  for (const std::string key : {"n", "N"}) {
    SCOPED_TRACE(key);
    WriteFile(dir_ / "in", "new text");
    WriteFile(dir_ / "out", "old text");
    const Answered run = Answer("in", "out", {key});
    EXPECT_EQ(run.console, Banner("Lintaro") + Echo("IN", "OUT") + kPrompt + Lines({"N", ""}));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(ReadFile(dir_ / "out"), "old text");
  }
}

// After Y the input is opened first: when it cannot be, the existing output is not touched.
TEST_F(TerminalPrompt, YesThenAMissingInputLeavesTheOutputAsItWas) {
  WriteFile(dir_ / "out", "old text");
  const Answered run = Answer("missing", "out", {"y"});
  EXPECT_EQ(run.console,
            Banner("Lintaro") + Echo("MISSING", "OUT") + kPrompt +
                Lines({"Y", "", "Can't open input file!", "Error 53: File not found", ""}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(dir_ / "out"), "old text");
}

// Keys that are not Y or N change nothing: letters (a Cyrillic one too), digits, Enter,
// Escape, function and cursor keys, and Ctrl-C and Ctrl-\, which neither answer nor end the
// run. (Ctrl-Z stops a run of a shell's job, tests/faults/job_control_test.cc.)
TEST_F(TerminalPrompt, OtherKeysAreIgnored) {
  WriteFile(dir_ / "in", "new text");
  WriteFile(dir_ / "out", "old text");
  const Answered run = Answer(
      "in", "out",
      {"x", "1", "Enter", "Space", "F1", "Up", "C-c", "C-\\", "Escape", "\xD1\x88", "q", "y"});
  EXPECT_EQ(run.console,
            Banner("Lintaro") + Echo("IN", "OUT") + kPrompt + Lines({"Y", "", "Success!", ""}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "out"), "new text");
}

// Keys typed before the prompt is written are thrown away, one or several; only a key typed
// after it answers.
TEST_F(TerminalPrompt, TypeAheadIsThrownAway) {
  for (const std::vector<std::string>& ahead :
       std::vector<std::vector<std::string>>{{"y"}, {"y", "Y"}}) {
    SCOPED_TRACE(ahead.size());
    WriteFile(dir_ / "in", "new text");
    WriteFile(dir_ / "out", "old text");
    std::filesystem::remove(dir_ / "go");
    Terminal terminal(dir_.path(), "while [ ! -e go ]; do sleep 0.05; done; exec " +
                                       ShellQuote(FenwoldPath()) + " in out > console");
    // The keys wait in the terminal's input queue while the shell sleeps.
    terminal.Keys(ahead);
    WriteFile(dir_ / "go", "");
    ASSERT_TRUE(WaitForFileEnding(dir_ / "console", kPrompt));
    EXPECT_TRUE(TypeAnswer(terminal, {"n"}));
    EXPECT_EQ(terminal.WaitForExit(), 2);
    EXPECT_EQ(ReadFile(dir_ / "console"),
              Banner("Lintaro") + Echo("IN", "OUT") + kPrompt + Lines({"N", ""}));
    EXPECT_EQ(ReadFile(dir_ / "out"), "old text");
  }
}

// With the console's output sent elsewhere (a file, a pipe, closed) and the keys from the
// terminal, the question is shown on the terminal as well, so that whoever must answer sees
// it; the answer stands after it there, and the output still gets the whole run.
TEST(KeyboardTerminalPrompt, TheQuestionShowsWhereTheKeysAreTyped) {
  struct Case {
    const char* redirections;
    bool logged;  // the console's output reaches the file "console"
  };
  for (const Case& c : {Case{"> console", true}, Case{"| cat > console", true}, Case{">&-", false},
                        Case{"> /dev/null", false}}) {
    SCOPED_TRACE(c.redirections);
    TempDir dir;
    WriteFile(dir / "in", "new text");
    WriteFile(dir / "out", "old text");
    Terminal terminal(dir.path(), ShellQuote(FenwoldPath()) + " in out " + c.redirections);
    ASSERT_TRUE(terminal.WaitForScreen("Output file exist! Replace? [Y/N]")) << terminal.Screen();
    ASSERT_TRUE(terminal.KeysUntil({"y"}, [&] {
      return terminal.Screen().find(std::string(kPrompt) + "Y\n") != std::string::npos;
    })) << terminal.Screen();
    EXPECT_EQ(terminal.WaitForExit(), 0);
    EXPECT_EQ(ReadFile(dir / "out"), "new text");
    // Only the question and its answer: the rest of the run is the output's.
    EXPECT_EQ(terminal.Screen().find("Success!"), std::string::npos) << terminal.Screen();
    if (c.logged) {
      EXPECT_EQ(ReadFile(dir / "console"),
                Banner("Lintaro") + Echo("IN", "OUT") + kPrompt + Lines({"Y", "", "Success!", ""}));
    }
    EXPECT_EQ(terminal.ModesAfter(), terminal.ModesBefore());
  }
}

// The prompt once it waits for a key, after it has thrown away what was typed ahead: every
// key typed from now on reaches it.
class ListeningPrompt : public TerminalPrompt {
 protected:
  void AfterPrompt(Terminal& terminal) override {
    const pid_t program = terminal.ProgramPid();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(test_support::WaitUntilBlockedIn(program, {SYS_poll, SYS_ppoll}));
  }
};

// Every Cyrillic letter, typed in the terminal's UTF-8 and read as its cp866 byte, upper-cases
// to something other than "Y" or "N", but the capital Sha, whose upper case is "Y": the other
// 65 leave the prompt waiting, for the N typed after them (no letter answered yes) and for the
// Sha (none answered no).
TEST_F(ListeningPrompt, OfTheCyrillicLettersOnlyCapitalShaAnswers) {
  std::string letters;
  for (char32_t letter = U'\u0410'; letter <= U'\u044F'; ++letter) {  // А to я
    if (letter == U'\u0428') continue;                                // Ш
    letters += static_cast<char>(0xC0 | (letter >> 6));
    letters += static_cast<char>(0x80 | (letter & 0x3F));
  }
  letters += "\xD0\x81\xD1\x91";  // Ё ё
  ASSERT_EQ(letters.size(), 65u * 2);

  WriteFile(dir_ / "in", "new text");
  WriteFile(dir_ / "out", "old text");
  Answered run = Answer("in", "out", {letters, "n"});
  EXPECT_EQ(run.console, Banner("Lintaro") + Echo("IN", "OUT") + kPrompt + Lines({"N", ""}));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(ReadFile(dir_ / "out"), "old text");

  run = Answer("in", "out", {letters, "\xD0\xA8"});
  EXPECT_EQ(run.console,
            Banner("Lintaro") + Echo("IN", "OUT") + kPrompt + Lines({"Y", "", "Success!", ""}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "out"), "new text");
}

// Waiting for the answer takes no processor time: the prompt waits for a key, it does not spin.
class IdlePrompt : public TerminalPrompt {
 protected:
  void AfterPrompt(Terminal&) override {
    const pid_t pid = std::stoi(ReadFile(dir_ / "pid"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::istringstream stat(ReadFile("/proc/" + std::to_string(pid) + "/stat"));
    // Fields 14 and 15, after the command name in parentheses: user and system time in ticks.
    std::string field;
    std::getline(stat, field, ')');
    std::vector<std::string> fields;
    while (stat >> field) fields.push_back(field);
    ASSERT_GT(fields.size(), 13u);
    cpu_seconds_ = static_cast<double>(std::stol(fields[11]) + std::stol(fields[12])) /
                   static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  double cpu_seconds_ = -1;
};

TEST_F(IdlePrompt, WaitingForTheAnswerUsesNoProcessor) {
  WriteFile(dir_ / "in", "new text");
  WriteFile(dir_ / "out", "old text");
  const Answered run = Answer("in", "out", {"n"}, "echo $$ > pid; ");
  EXPECT_EQ(run.status, 2);
  EXPECT_GE(cpu_seconds_, 0);
  EXPECT_LT(cpu_seconds_, 0.3) << "the prompt spun for " << cpu_seconds_ << " s of processor time";
}

// The same file named as input and output, in any form: the prompt shows it exists, and after
// Y the output cannot be opened while the file is open for input; the file stays as it was.
TEST_F(TerminalPrompt, TheSameFileAsInputAndOutputIsLeftUnchanged) {
  const std::string text = SampleBytes(3000);
  WriteFile(dir_ / "a.txt", text);
  std::filesystem::create_directory(dir_ / "sub");
  std::filesystem::create_hard_link(dir_ / "a.txt", dir_ / "hard.txt");
  std::filesystem::create_symlink("a.txt", dir_ / "soft.txt");
  const std::vector<std::string> outputs = {"a.txt",    "./a.txt",  "sub/../a.txt",
                                            "hard.txt", "soft.txt", (dir_ / "a.txt").string()};
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    const Answered run = Answer("a.txt", output, {"y"});
    std::string shown = output;
    for (char& ch : shown) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    EXPECT_EQ(run.console,
              Banner("Lintaro") + Echo("A.TXT", shown) + kPrompt +
                  Lines({"Y", "", "Can't open output file!", "Error 55: File already open", ""}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), text);
  }
}

// The rows of a screen down to its last written one, each without its trailing blanks.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows = RowsOf(screen);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

TEST(Screen, TheUsageTextOnTheTerminal) {
  TempDir dir;
  Terminal terminal(dir.path(), "exec " + ShellQuote(MarrishPath()));
  EXPECT_EQ(terminal.WaitForExit(), 2);
  EXPECT_EQ(Rows(terminal.Screen()),
            (std::vector<std::string>{"Korvida - Sedrano 1.00", kAuthorshipUtf8, "",
                                      "Usage: marrish InFile OutFile", "",
                                      "  InFile  - file in windows-1251 encoding.",
                                      "  OutFile - file in cp866 encoding to be written."}));
}

TEST(Screen, AConversionWithThePromptOnTheTerminal) {
  TempDir dir;
  WriteFile(dir / "in", "text");
  WriteFile(dir / "out", "old");
  Terminal terminal(dir.path(), "exec " + ShellQuote(FenwoldPath()) + " in out");
  ASSERT_TRUE(terminal.WaitForScreen("Replace? [Y/N]"));
  const std::vector<std::string> before = {
      "Korvida - Lintaro 1.00", kAuthorshipUtf8, "", "InFile:  IN", "OutFile: OUT", ""};
  std::vector<std::string> asking = before;
  asking.push_back("Output file exist! Replace? [Y/N]");
  EXPECT_EQ(Rows(terminal.Screen()), asking);
  EXPECT_TRUE(terminal.KeysUntil({"y"}, [&] { return Rows(terminal.Screen()) != asking; }));
  EXPECT_EQ(terminal.WaitForExit(), 0);
  std::vector<std::string> done = before;
  done.insert(done.end(), {"Output file exist! Replace? [Y/N] Y", "", "Success!"});
  EXPECT_EQ(Rows(terminal.Screen()), done);
  EXPECT_EQ(ReadFile(dir / "out"), "text");
}

// A name typed in the terminal's charset comes back in it: decoded into cp866 for the console,
// shown by the terminal as the same letters, with only a to z upper-cased.
TEST(Screen, CyrillicNamesEchoedOnTheTerminal) {
  TempDir dir;
  const std::string name = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt";  // отчёт.txt
  WriteFile(dir / name, "text");
  Terminal terminal(dir.path(), "exec " + ShellQuote(MarrishPath()) + " " + ShellQuote(name) + " " +
                                    ShellQuote("\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3.txt"));
  EXPECT_EQ(terminal.WaitForExit(), 0);
  const std::vector<std::string> rows = Rows(terminal.Screen());
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[3], "InFile:  \xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.TXT");  // отчёт.TXT
  EXPECT_EQ(rows[4], "OutFile: \xD0\x98\xD1\x82\xD0\xBE\xD0\xB3.TXT");          // Итог.TXT
  EXPECT_EQ(rows[6], "Success!");
  EXPECT_EQ(ReadFile(dir / "\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3.txt"), "text");
}

// An echo line of exactly 80 characters fills its row, and the next line starts on the row
// below it, with no empty row between (the wrap waits for a character that does not fit). One
// character more, and the last one goes to a row of its own.
TEST(Screen, AnEchoLineThatFillsTheRowTakesOneRow) {
  const std::string name(71, 'a');  // after the nine characters of "InFile:  "
  const std::string shown(71, 'A');
  TempDir dir;
  WriteFile(dir / name, "x");
  WriteFile(dir / (name + "b"), "x");
  Terminal exact(dir.path(), Exec({FenwoldPath(), name, "out"}));
  EXPECT_EQ(exact.WaitForExit(), 0);
  EXPECT_EQ(Rows(exact.Screen()),
            (std::vector<std::string>{"Korvida - Lintaro 1.00", kAuthorshipUtf8, "",
                                      "InFile:  " + shown, "OutFile: OUT", "", "Success!"}));
  Terminal longer(dir.path(), Exec({FenwoldPath(), name + "b", "out2"}));
  EXPECT_EQ(longer.WaitForExit(), 0);
  EXPECT_EQ(Rows(longer.Screen()),
            (std::vector<std::string>{"Korvida - Lintaro 1.00", kAuthorshipUtf8, "",
                                      "InFile:  " + shown, "B", "OutFile: OUT2", "", "Success!"}));
}

}  // namespace
}  // namespace e2e
