// The program under an interactive shell with job control, on a real terminal in tmux: stopped
// at the prompt and continued with fg, and run in the background with &.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::ReadFile;
using e2e::ShellQuote;
using e2e::TempDir;
using e2e::Terminal;
using e2e::WriteFile;
using test_support::OpenFifoForWriting;
using test_support::WaitForSize;
using test_support::WaitUntil;
using test_support::WaitUntilBlockedIn;
using test_support::WriteAll;

const char kPrompt[] = "Output file exist! Replace? [Y/N]";

// An interactive bash with job control and no line editing (so that the shell leaves the
// terminal's modes as they were while it reads a command), prompting with "$> ".
class ShellPane {
 public:
  explicit ShellPane(const std::filesystem::path& cwd)
      : pane_(cwd, "PS1='$> ' exec bash --norc --noprofile --noediting -i") {}

  Terminal& pane() { return pane_; }

  // Types `command` and Enter, once the shell's prompt shows.
  void Run(const std::string& command) {
    pane_.Keys({"-l", command});
    pane_.Keys({"Enter"});
  }

  // The process the shell started last (its one child): the program. -1 after the hang limit.
  pid_t Program() {
    const pid_t shell = pane_.ProgramPid();
    pid_t child = -1;
    WaitUntil([&] {
      std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                             "/children");
      return static_cast<bool>(children >> child);
    });
    return child;
  }

  // The terminal's modes now, as stty -g gives them.
  std::string Modes() {
    return e2e::RunCommand({"stty", "-F", pane_.Show("#{pane_tty}"), "-g"}).out;
  }

 private:
  Terminal pane_;
};

// The screen without the line "[1] <pid>" with which the shell announces a job in the
// background: the shell writes it after it has started the job, so on a loaded machine it can
// land among the job's first lines.
std::string WithoutJobNumber(std::string screen) {
  const std::size_t start = screen.find("\n[1] ");
  if (start == std::string::npos) return screen;
  const std::size_t end = screen.find('\n', start + 1);
  const std::string number = screen.substr(start + 5, end - start - 5);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return screen;
  return screen.erase(start, end - start);
}

// The state letter of a process (R, S, T, Z...), or 0 when it is gone.
char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

bool WaitForState(pid_t pid, char state) {
  return WaitUntil([&] { return StateOf(pid) == state; });
}

bool WaitUntilGone(pid_t pid) {
  return WaitUntil([&] {
    const char state = StateOf(pid);
    return state == 0 || state == 'Z';
  });
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The screen's rows, trailing blanks dropped, without the empty rows at the bottom.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// After fg, a run that writes lines of text (it went on in the background) has the terminal
// again: its question is written again on a line of its own below the shell's lines, the
// cursor stays shown, and the answer stands after it, followed by the empty line and
// "Success!".
void ExpectTheQuestionAgainAsText(ShellPane& shell, const std::string& shell_modes) {
  ASSERT_TRUE(WaitUntil([&] { return Count(shell.pane().Screen(), kPrompt) == 2; }))
      << shell.pane().Screen();
  EXPECT_EQ(Rows(shell.pane().Screen()).back(), kPrompt) << shell.pane().Screen();
  EXPECT_NE(shell.Modes(), shell_modes);
  EXPECT_EQ(shell.pane().Show("#{cursor_flag}"), "1");
  ASSERT_TRUE(shell.pane().KeysUntil({"y"}, [&] {
    return shell.pane().Screen().find("\n" + std::string(kPrompt) + " Y\n\nSuccess!\n") !=
           std::string::npos;
  })) << shell.pane().Screen();
  EXPECT_EQ(Count(shell.pane().Screen(), kPrompt), 2) << shell.pane().Screen();
}

// SIGTSTP at the prompt: while the program is stopped the shell has the terminal as it was
// (its modes, a visible cursor, the whole screen to scroll); after fg the program has it again
// (raw keys, hidden cursor), shows its question again below the shell's lines and takes Y.
TEST(JobControl, StoppedAtThePromptAndContinued) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  ShellPane shell(dir.path());
  ASSERT_TRUE(shell.pane().WaitForScreen("$>"));
  const std::string shell_modes = shell.Modes();
  shell.Run(ShellQuote(e2e::FenwoldPath()) + " in out");
  ASSERT_TRUE(shell.pane().WaitForScreen(kPrompt)) << shell.pane().Screen();
  const pid_t program = shell.Program();
  ASSERT_GT(program, 0);
  ASSERT_NE(shell.Modes(), shell_modes);

  ASSERT_EQ(kill(program, SIGTSTP), 0);
  ASSERT_TRUE(WaitForState(program, 'T'));
  ASSERT_TRUE(shell.pane().WaitForScreen("Stopped")) << shell.pane().Screen();
  EXPECT_EQ(shell.Modes(), shell_modes);
  EXPECT_EQ(shell.pane().Show("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"),
            "1 0 24");

  shell.Run("fg");
  ASSERT_TRUE(WaitUntil([&] { return Count(shell.pane().Screen(), kPrompt) == 2; }))
      << shell.pane().Screen();
  EXPECT_EQ(Rows(shell.pane().Screen()).back(), kPrompt);  // below the shell's lines
  EXPECT_NE(StateOf(program), 'T');
  EXPECT_NE(shell.Modes(), shell_modes);
  EXPECT_EQ(shell.pane().Show("#{cursor_flag}"), "0");

  ASSERT_TRUE(e2e::AnswerOnScreen(shell.pane(), "y")) << shell.pane().Screen();
  ASSERT_TRUE(WaitUntilGone(program));
  EXPECT_TRUE(shell.pane().WaitForScreen("Success!"));
  EXPECT_EQ(ReadFile(dir / "out"), "new text");
  EXPECT_EQ(shell.Modes(), shell_modes);
  EXPECT_EQ(shell.pane().Show("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"),
            "1 0 24");
}

// Stopped at the prompt and sent on with bg: the run cannot have the terminal, so it goes over
// to lines of text and leaves the terminal's modes alone; its question stops it again until
// fg, and then is written again below the shell's lines and takes the answer.
TEST(JobControl, StoppedAtThePromptAndSentOnWithBg) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  ShellPane shell(dir.path());
  ASSERT_TRUE(shell.pane().WaitForScreen("$>"));
  const std::string shell_modes = shell.Modes();
  shell.Run(ShellQuote(e2e::FenwoldPath()) + " in out");
  ASSERT_TRUE(shell.pane().WaitForScreen(kPrompt)) << shell.pane().Screen();
  const pid_t program = shell.Program();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTSTP), 0);
  ASSERT_TRUE(shell.pane().WaitForScreen("Stopped")) << shell.pane().Screen();

  shell.Run("bg");
  // Going on in the background, the run reads the terminal and is stopped by it again.
  ASSERT_TRUE(shell.pane().WaitForScreen(" &")) << shell.pane().Screen();
  ASSERT_TRUE(WaitForState(program, 'T'));
  EXPECT_EQ(shell.Modes(), shell_modes);
  EXPECT_EQ(shell.pane().Show("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"),
            "1 0 24");

  shell.Run("fg");
  ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionAgainAsText(shell, shell_modes));
  ASSERT_TRUE(WaitUntilGone(program));
  EXPECT_EQ(ReadFile(dir / "out"), "new text");
  EXPECT_EQ(shell.Modes(), shell_modes);
}

// `fenwold in out &` with no question to ask converts to its end without being stopped: it
// never touches the modes of a terminal it does not have, and writes its lines as plain text.
TEST(JobControl, ABackgroundRunConvertsWithoutStopping) {
  TempDir dir;
  const std::string sent = e2e::SampleBytes(100000);
  WriteFile(dir / "in", sent);
  ShellPane shell(dir.path());
  ASSERT_TRUE(shell.pane().WaitForScreen("$>"));
  const std::string shell_modes = shell.Modes();
  // The command line itself must not hold "status=", or the wait would end as it is typed.
  shell.Run(ShellQuote(e2e::FenwoldPath()) + " in out & wait $!; printf 'status%s\\n' \"=$?\"");
  ASSERT_TRUE(shell.pane().WaitForScreen("status=")) << shell.pane().Screen();
  const std::string screen = WithoutJobNumber(shell.pane().Screen());
  EXPECT_NE(screen.find("status=0"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Stopped"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nInFile:  IN\nOutFile: OUT\n\nSuccess!\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(e2e::kAuthorshipUtf8), std::string::npos) << screen;
  EXPECT_EQ(ReadFile(dir / "out"), e2e::ToWin1251(sent));
  EXPECT_EQ(shell.Modes(), shell_modes);
  EXPECT_EQ(shell.pane().Show("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"),
            "1 0 24");
}

// A background run that must ask waits as any program that reads the terminal: stopped until
// brought to the foreground, with the terminal left as the shell has it; after fg the question
// is written again, as after a stop in the foreground, and takes its answer.
TEST(JobControl, ABackgroundRunAsksOnceInTheForeground) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  ShellPane shell(dir.path());
  ASSERT_TRUE(shell.pane().WaitForScreen("$>"));
  const std::string shell_modes = shell.Modes();
  shell.Run(ShellQuote(e2e::FenwoldPath()) + " in out &");
  const pid_t program = shell.Program();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitForState(program, 'T')) << shell.pane().Screen();
  ASSERT_TRUE(shell.pane().WaitForScreen(kPrompt)) << shell.pane().Screen();
  EXPECT_EQ(shell.Modes(), shell_modes);
  EXPECT_EQ(shell.pane().Show("#{cursor_flag}"), "1");
  EXPECT_EQ(ReadFile(dir / "out"), "old text");

  shell.Run("fg");
  ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionAgainAsText(shell, shell_modes));
  ASSERT_TRUE(WaitUntilGone(program));
  EXPECT_EQ(ReadFile(dir / "out"), "new text");
  EXPECT_EQ(shell.Modes(), shell_modes);
}

// What a run gives back when the shell has the terminal: the cursor shown, lines wrapped, the
// whole screen to scroll.
const char kGivenBack[] = "1 1 0 24";
std::string ScreenState(ShellPane& shell) {
  return shell.pane().Show(
      "#{cursor_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}");
}

// Once the shell has its prompt again: its status of the last command, as "status=N".
bool ShowStatus(ShellPane& shell) {
  // The command line itself must not hold "status=", or the wait would end as it is typed.
  shell.Run("printf 'status%s\\n' \"=$?\"");
  return shell.pane().WaitForScreen("status=");
}

// A copy from a FIFO whose writer (the test) never ends it, started by the shell with
// `redirections`: the run has written its first output and waits for more input. The feed's
// descriptor is in `feed`, the program's id in `program`.
void StartEndlessCopy(ShellPane& shell, const std::filesystem::path& dir,
                      const std::string& redirections, int& feed, pid_t& program) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_TRUE(shell.pane().WaitForScreen("$>"));
  shell.Run(ShellQuote(e2e::FenwoldPath()) + " fifo new " + redirections);
  feed = OpenFifoForWriting(dir / "fifo");
  ASSERT_GE(feed, 0);
  ASSERT_TRUE(WriteAll(feed, e2e::SampleBytes(100000)));
  ASSERT_TRUE(WaitForSize(dir / "new", 1));
  program = shell.Program();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitUntilBlockedIn(program, {SYS_read}));
}

// During the copy the keyboard's own keys for a job work: Ctrl-C does nothing, Ctrl-Z stops
// the run with the terminal given back, fg continues it with the terminal taken again, and
// Ctrl-\ ends it as it ends any program (by SIGQUIT, status 131), the terminal as the shell had
// it.
TEST(JobControl, CtrlZAndCtrlBackslashDuringTheCopy) {
  TempDir dir;
  ShellPane shell(dir.path());
  const std::string shell_modes = shell.Modes();
  int feed = -1;
  pid_t program = -1;
  ASSERT_NO_FATAL_FAILURE(StartEndlessCopy(shell, dir.path(), "", feed, program));
  EXPECT_EQ(shell.pane().Show("#{cursor_flag}"), "0");

  // Ctrl-C first: had it ended the run, the Ctrl-Z after it would find no process to stop.
  shell.pane().Keys({"C-c"});
  shell.pane().Keys({"C-z"});
  ASSERT_TRUE(WaitForState(program, 'T')) << shell.pane().Screen();
  ASSERT_TRUE(shell.pane().WaitForScreen("Stopped")) << shell.pane().Screen();
  EXPECT_EQ(shell.Modes(), shell_modes);
  EXPECT_EQ(ScreenState(shell), kGivenBack);

  shell.Run("fg");
  ASSERT_TRUE(WaitUntil([&] { return StateOf(program) != 'T'; }));
  ASSERT_TRUE(WaitUntilBlockedIn(program, {SYS_read}));
  EXPECT_NE(shell.Modes(), shell_modes);
  EXPECT_EQ(shell.pane().Show("#{cursor_flag}"), "0");

  shell.pane().Keys({"C-\\"});
  ASSERT_TRUE(WaitUntilGone(program));
  close(feed);
  ASSERT_TRUE(ShowStatus(shell));
  EXPECT_NE(shell.pane().Screen().find("status=131"), std::string::npos) << shell.pane().Screen();
  EXPECT_EQ(shell.Modes(), shell_modes);
  EXPECT_EQ(ScreenState(shell), kGivenBack);
  const std::string written = ReadFile(dir / "new");
  EXPECT_EQ(written, e2e::ToWin1251(e2e::SampleBytes(100000).substr(0, written.size())));
}

// At the question Ctrl-C and Ctrl-\ are keys that answer nothing, and Ctrl-Z stops the run;
// after fg the question is asked again and takes its answer.
TEST(JobControl, CtrlZStopsTheQuestionAndCtrlBackslashDoesNot) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  ShellPane shell(dir.path());
  ASSERT_TRUE(shell.pane().WaitForScreen("$>"));
  const std::string shell_modes = shell.Modes();
  shell.Run(ShellQuote(e2e::FenwoldPath()) + " in out");
  ASSERT_TRUE(shell.pane().WaitForScreen(kPrompt)) << shell.pane().Screen();
  const pid_t program = shell.Program();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitUntilBlockedIn(program, {SYS_poll, SYS_ppoll}));

  // Had Ctrl-C or Ctrl-\ ended the run, the Ctrl-Z after them would find no process to stop.
  shell.pane().Keys({"C-c"});
  shell.pane().Keys({"C-\\"});
  shell.pane().Keys({"C-z"});
  ASSERT_TRUE(WaitForState(program, 'T')) << shell.pane().Screen();
  ASSERT_TRUE(shell.pane().WaitForScreen("Stopped")) << shell.pane().Screen();
  EXPECT_EQ(shell.Modes(), shell_modes);
  EXPECT_EQ(ScreenState(shell), kGivenBack);

  shell.Run("fg");
  ASSERT_TRUE(WaitUntil([&] { return Count(shell.pane().Screen(), kPrompt) == 2; }))
      << shell.pane().Screen();
  ASSERT_TRUE(e2e::AnswerOnScreen(shell.pane(), "y")) << shell.pane().Screen();
  ASSERT_TRUE(WaitUntilGone(program));
  EXPECT_TRUE(shell.pane().WaitForScreen("Success!"));
  EXPECT_EQ(ReadFile(dir / "out"), "new text");
  EXPECT_EQ(shell.Modes(), shell_modes);
  EXPECT_EQ(ScreenState(shell), kGivenBack);
}

// Standard input redirected and the screen on the terminal: a stop during the copy gives the
// screen back (the cursor shown, wrap on, the whole screen to scroll), fg takes it again, and
// the run ends with "Success!".
TEST(JobControl, StoppedDuringTheCopyWithTheInputRedirected) {
  TempDir dir;
  ShellPane shell(dir.path());
  int feed = -1;
  pid_t program = -1;
  ASSERT_NO_FATAL_FAILURE(StartEndlessCopy(shell, dir.path(), "</dev/null", feed, program));
  EXPECT_EQ(shell.pane().Show("#{cursor_flag}"), "0");

  ASSERT_EQ(kill(program, SIGTSTP), 0);
  ASSERT_TRUE(WaitForState(program, 'T'));
  ASSERT_TRUE(shell.pane().WaitForScreen("Stopped")) << shell.pane().Screen();
  EXPECT_EQ(ScreenState(shell), kGivenBack);

  shell.Run("fg");
  ASSERT_TRUE(WaitUntil([&] { return StateOf(program) != 'T'; }));
  ASSERT_TRUE(WaitUntil([&] { return shell.pane().Show("#{cursor_flag}") == "0"; }));
  close(feed);
  ASSERT_TRUE(WaitUntilGone(program));
  ASSERT_TRUE(ShowStatus(shell));
  EXPECT_NE(shell.pane().Screen().find("Success!"), std::string::npos) << shell.pane().Screen();
  EXPECT_NE(shell.pane().Screen().find("status=0"), std::string::npos) << shell.pane().Screen();
  EXPECT_EQ(ScreenState(shell), kGivenBack);
  EXPECT_EQ(ReadFile(dir / "new"), e2e::ToWin1251(e2e::SampleBytes(100000)));
}

}  // namespace
}  // namespace faults
