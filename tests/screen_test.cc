// The programs on terminals other than a plain 80 by 25 one, in tmux: resized while the prompt
// waits, a terminal that cannot address its cursor (TERM=dumb), and the screen device on a
// terminal wider than its 80 columns.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_helper.h"

namespace e2e {
namespace {

const char kPrompt[] = "Output file exist! Replace? [Y/N]";

// The sh command of 15 lines of the shell's, so that what the program writes stands low on
// the screen, below the rows that a smaller terminal keeps.
const std::string kShellLines = "i=1; while [ $i -le 15 ]; do echo line $i; i=$((i+1)); done; ";

// The rows of a finished run's screen from `first` on: each of `expected` on a row of its
// own, in order, `first` found as the only row that holds it, and only empty rows after them
// down to the bottom row, which stays free. `before` are the rows right above `first`, as far
// as the screen still shows them.
void ExpectRowsFrom(Terminal& terminal, const std::vector<std::string>& before,
                    const std::string& first, const std::vector<std::string>& expected) {
  const std::string screen = terminal.Screen();
  SCOPED_TRACE(screen);
  const std::vector<std::string> rows = RowsOf(screen);
  std::size_t at = 0;
  int found = 0;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row] == first) {
      at = row;
      ++found;
    }
  }
  ASSERT_EQ(found, 1);
  for (std::size_t i = 0; i < before.size() && i < at; ++i) {
    EXPECT_EQ(rows[at - 1 - i], before[before.size() - 1 - i]);
  }
  ASSERT_LT(at + expected.size(), rows.size());  // the bottom row free below them
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[at + 1 + i], expected[i]);
  for (std::size_t row = at + expected.size() + 1; row < rows.size(); ++row) {
    EXPECT_EQ(rows[row], "") << row;
  }
}

// Once the run's terminal has the size that tmux gave its window last (tmux tells the program
// a moment after it resized its own screen), so that a key typed now comes after it.
bool WaitForTerminalSize(Terminal& terminal, int columns, int rows) {
  const std::string tty = terminal.Show("#{pane_tty}");
  const std::string size = std::to_string(rows) + " " + std::to_string(columns) + "\n";
  return test_support::WaitUntil([&] {
    return RunCommand({"stty", "-F", tty, "size"}).out == size;
  });
}

// Resizes at random moments 0 to 300 ms apart: 2 to 6 of them, to 40 to 100 columns by 8 to 30
// rows, and now and then a SIGWINCH with no change of size (`program`, when given). Returns
// the size at the end. The seed is in the test's trace.
struct Size {
  int columns;
  int rows;
};
Size ResizeStorm(Terminal& terminal, pid_t program, std::mt19937& random) {
  Size size{80, 25};
  const int count = std::uniform_int_distribution<int>(2, 6)(random);
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
    if (program > 0 && std::uniform_int_distribution<int>(0, 3)(random) == 0) {
      kill(program, SIGWINCH);
      continue;
    }
    size = {std::uniform_int_distribution<int>(40, 100)(random),
            std::uniform_int_distribution<int>(8, 30)(random)};
    terminal.Resize(size.columns, size.rows);
  }
  return size;
}

// A seed for a storm, written to the test's trace so that a failing storm can be run again.
std::uint32_t StormSeed() { return std::random_device{}(); }

class ResizedAtThePrompt : public testing::TestWithParam<Size> {};

// The terminal resized while the question waits: the answer and the lines after it go where
// the terminal's cursor really is, in its new size, so that each stands on its own row in
// order, nothing written over another, and the bottom row stays free.
TEST_P(ResizedAtThePrompt, TheLinesAfterItStayReadable) {
  const Size size = GetParam();
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  Terminal terminal(dir.path(), kShellLines + Exec({FenwoldPath(), "in", "out"}));
  ASSERT_TRUE(terminal.WaitForScreen(kPrompt));
  terminal.Resize(size.columns, size.rows);
  ASSERT_EQ(terminal.Show("#{window_width} #{window_height}"),
            std::to_string(size.columns) + " " + std::to_string(size.rows));
  ASSERT_TRUE(WaitForTerminalSize(terminal, size.columns, size.rows));
  ASSERT_TRUE(AnswerOnScreen(terminal, "y")) << terminal.Screen();
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(ReadFile(dir / "out"), "new text");

  const std::vector<std::string> rows = RowsOf(terminal.Screen());
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(size.rows)) << terminal.Screen();
  std::size_t answer = 0;
  while (answer < rows.size() && rows[answer] != std::string(kPrompt) + " Y") ++answer;
  ASSERT_LT(answer + 2, rows.size()) << terminal.Screen();
  EXPECT_EQ(rows[answer + 1], "");
  EXPECT_EQ(rows[answer + 2], "Success!");
  for (std::size_t row = answer + 3; row < rows.size(); ++row) EXPECT_EQ(rows[row], "") << row;
  EXPECT_EQ(terminal.ModesAfter(), terminal.ModesBefore());
  EXPECT_EQ(terminal.Show("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"),
            "1 0 " + std::to_string(size.rows - 1));
}

std::string SizeName(const testing::TestParamInfo<Size>& info) {
  return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
}

INSTANTIATE_TEST_SUITE_P(Screen, ResizedAtThePrompt, testing::Values(Size{40, 10}, Size{80, 6}),
                         SizeName);

// TERM as two common terminals name themselves: the program sends the same sequences under
// both, and tmux's screen must end as expected under each.
class ResizeStormTest : public testing::TestWithParam<std::string> {};

std::string TerminalTypeName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

// Resizes one after another while the question waits, at any intervals, with and without a
// change of size: the terminal's cursor is where the question ends whenever it is asked, so
// that the answer stands after the question, and the empty line and "Success!" each on a row
// of its own below it, with nothing written over the lines before and the bottom row free.
TEST_P(ResizeStormTest, WhileTheQuestionWaits) {
  const std::uint32_t seed = StormSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  Terminal terminal(dir.path(), kShellLines + Exec({FenwoldPath(), "in", "out"}),
                    {.terminal_type = GetParam()});
  ASSERT_TRUE(terminal.WaitForScreen(kPrompt));
  const pid_t program = terminal.ProgramPid();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(test_support::WaitUntilBlockedIn(program, {SYS_poll, SYS_ppoll}));
  const Size size = ResizeStorm(terminal, program, random);
  ASSERT_TRUE(WaitForTerminalSize(terminal, size.columns, size.rows));
  ASSERT_TRUE(AnswerOnScreen(terminal, "y")) << terminal.Screen();
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(ReadFile(dir / "out"), "new text");
  ExpectRowsFrom(terminal, {"InFile:  IN", "OutFile: OUT", ""}, std::string(kPrompt) + " Y",
                 {"", "Success!"});
  EXPECT_EQ(terminal.ModesAfter(), terminal.ModesBefore());
  EXPECT_EQ(terminal.Show("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"),
            "1 0 " + std::to_string(size.rows - 1));
}

// Resizes while the copy waits for a slow writer, after the empty line below the echo: that
// line end moved only the console's cursor, and the terminal's follows it, so that "Success!"
// stands below the empty line, never after "OutFile: OUT".
TEST_P(ResizeStormTest, DuringASlowCopy) {
  const std::uint32_t seed = StormSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  TempDir dir;
  Terminal terminal(dir.path(),
                    kShellLines + "(while [ ! -e go ]; do sleep 0.05; done; printf 'new text') | " +
                        Exec({FenwoldPath(), "/dev/stdin", "out"}),
                    {.terminal_type = GetParam()});
  ASSERT_TRUE(terminal.WaitForScreen("OutFile: OUT"));
  const Size size = ResizeStorm(terminal, -1, random);
  ASSERT_TRUE(WaitForTerminalSize(terminal, size.columns, size.rows));
  WriteFile(dir / "go", "");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(ReadFile(dir / "out"), "new text");
  ExpectRowsFrom(terminal, {"InFile:  /DEV/STDIN"}, "OutFile: OUT", {"", "Success!"});
  EXPECT_EQ(terminal.ModesAfter(), terminal.ModesBefore());
}

// The run's own terminal as the output: the converted text reaches the screen around the
// console, on the row below the answer's empty line, and "Success!" follows on a row of its
// own, with or without resizes while the copy waits for its input.
TEST_P(ResizeStormTest, WithTheTerminalAsTheOutput) {
  for (const bool storm : {false, true}) {
    const std::uint32_t seed = StormSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + (storm ? ", resized" : ""));
    std::mt19937 random(seed);
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    Terminal terminal(dir.path(),
                      kShellLines +
                          "(while [ ! -e go ]; do sleep 0.05; done; printf 'text' > fifo) & " +
                          Exec({FenwoldPath(), "fifo", "/dev/tty"}),
                      {.terminal_type = GetParam()});
    ASSERT_TRUE(terminal.WaitForScreen(kPrompt));
    ASSERT_TRUE(AnswerOnScreen(terminal, "y")) << terminal.Screen();
    const pid_t program = terminal.ProgramPid();
    ASSERT_GT(program, 0);
    // The input opened waits for its writer.
    ASSERT_TRUE(test_support::WaitUntilBlockedIn(program, {SYS_openat, SYS_read}));
    if (storm) {
      const Size size = ResizeStorm(terminal, program, random);
      ASSERT_TRUE(WaitForTerminalSize(terminal, size.columns, size.rows));
    }
    WriteFile(dir / "go", "");
    EXPECT_EQ(terminal.WaitForExit(), 0);
    ExpectRowsFrom(terminal, {"OutFile: /DEV/TTY", ""}, std::string(kPrompt) + " Y",
                   {"", "text", "Success!"});
    EXPECT_EQ(terminal.ModesAfter(), terminal.ModesBefore());
  }
}

INSTANTIATE_TEST_SUITE_P(Screen, ResizeStormTest, testing::Values("screen", "xterm-256color"),
                         TerminalTypeName);

// A question that exactly fills its row leaves the row full (the wrap waits for the next
// character), and a resize keeps it so: the answer goes to the row below, never over the
// question's last column.
TEST(Screen, AFullRowStaysFullAcrossAResize) {
  const std::string question = std::string(kPrompt) + " ";
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  const int width = static_cast<int>(question.size());
  Terminal terminal(dir.path(), Exec({FenwoldPath(), "in", "out"}), {.columns = width});
  ASSERT_TRUE(terminal.WaitForScreen(kPrompt));
  terminal.Resize(width, 20);
  ASSERT_TRUE(WaitForTerminalSize(terminal, width, 20));
  ASSERT_TRUE(terminal.KeysUntil({"y"}, [&] {
    return terminal.Screen().find("\nY\n") != std::string::npos;
  })) << terminal.Screen();
  EXPECT_EQ(terminal.WaitForExit(), 0);
  ExpectRowsFrom(terminal, {"OutFile: OUT", ""}, kPrompt, {"Y", "", "Success!"});
}

// TERM=dumb: the text comes as plain lines in the locale's charset; the cursor is never hidden
// and the question still takes its key.
TEST(Screen, ADumbTerminalGetsPlainLines) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  Terminal terminal(dir.path(), "TERM=dumb " + Exec({FenwoldPath(), "in", "out"}));
  ASSERT_TRUE(terminal.WaitForScreen(kPrompt));
  EXPECT_EQ(terminal.Show("#{cursor_flag}"), "1");
  ASSERT_TRUE(AnswerOnScreen(terminal, "y")) << terminal.Screen();
  EXPECT_EQ(terminal.WaitForExit(), 0);
  std::vector<std::string> rows = RowsOf(terminal.Screen());
  rows.resize(10);
  EXPECT_EQ(rows, (std::vector<std::string>{"Korvida - Lintaro 1.00", kAuthorshipUtf8, "",
                                            "InFile:  IN", "OutFile: OUT", "",
                                            std::string(kPrompt) + " Y", "", "Success!", ""}));
  EXPECT_EQ(ReadFile(dir / "out"), "new text");
  EXPECT_EQ(terminal.ModesAfter(), terminal.ModesBefore());
}

// A name's control bytes (form feed, vertical tab, an escape sequence that would retitle the
// terminal's window) show as '?' in the echo lines, on the drawn screen and as plain lines
// alike: the banner above them stays, and the window keeps its title. The name itself is
// opened as given (and refused: the file layer takes no control byte in a name).
TEST(Screen, ANamesControlBytesCannotDriveTheTerminal) {
  for (const std::string term : {"", "TERM=dumb "}) {
    SCOPED_TRACE(term);
    TempDir dir;
    Terminal terminal(dir.path(), term + Exec({FenwoldPath(), "a\fb\vc\x1b]2;PWNED\x07.866", "o"}));
    EXPECT_EQ(terminal.WaitForExit(), 1);
    std::vector<std::string> rows = RowsOf(terminal.Screen());
    rows.resize(8);
    EXPECT_EQ(rows, (std::vector<std::string>{"Korvida - Lintaro 1.00", kAuthorshipUtf8, "",
                                              "InFile:  A?B?C?]2;PWNED?.866", "OutFile: O", "",
                                              "Can't open input file!", "Error 64: Bad file name"}))
        << terminal.Screen();
    EXPECT_EQ(terminal.Show("#{pane_title}").find("PWNED"), std::string::npos);
  }
}

// A terminal that reports a size whose cell count overflows an int (46341 by 46341, 50000 by
// 50000), or one just short of that: the run converts and ends as usual, at its start, after a
// resize to such a size at the question, and at its end, within a small address space (the
// screen the console keeps is bounded, whatever the size).
TEST(Screen, AHugeTerminalSize) {
  for (const int size : {46341, 50000, 46340}) {
    SCOPED_TRACE(size);
    TempDir dir;
    WriteFile(dir / "in", "new text");
    WriteFile(dir / "out", "old text");
    const std::string stty = "stty rows " + std::to_string(size) + " cols " + std::to_string(size);
    // AddressSanitizer reserves far more address space than any small limit.
    const std::string limit = test_support::BuiltWithAddressSanitizer() ? "" : "ulimit -v 262144; ";
    Terminal terminal(dir.path(), stty + "; " + limit + Exec({FenwoldPath(), "in", "out"}));
    ASSERT_TRUE(terminal.WaitForScreen(kPrompt)) << terminal.Screen();
    const pid_t program = terminal.ProgramPid();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(test_support::WaitUntilBlockedIn(program, {SYS_poll, SYS_ppoll}));
    // The size changed under the waiting question (the terminal sends SIGWINCH).
    ASSERT_EQ(
        RunCommand({"stty", "-F", terminal.Show("#{pane_tty}"), "rows", "46341", "cols", "46341"})
            .status,
        0);
    ASSERT_TRUE(terminal.KeysUntil({"y"}, [&] { return terminal.Ended(); }));
    EXPECT_EQ(terminal.WaitForExit(), 0) << terminal.Screen();
    EXPECT_EQ(ReadFile(dir / "out"), "new text");
  }
}

// The screen device has the line width 80, also on a terminal of 100 columns: a line of 100
// characters printed to it takes two rows, 80 and 20.
TEST(Screen, TheScreenDeviceWrapsAtColumn80) {
  TempDir dir;
  WriteFile(dir / "in", std::string(100, 'a') + "\r\n" + std::string(90, 'b'));
  Terminal terminal(dir.path(), Exec({FenwoldPath(), "in", "scrn:"}), {.columns = 100});
  EXPECT_EQ(terminal.WaitForExit(), 0);
  const std::vector<std::string> rows = RowsOf(terminal.Screen());
  std::size_t first = 0;
  while (first < rows.size() && !rows[first].starts_with("aaaaaaaaaa")) ++first;
  ASSERT_LT(first + 4, rows.size()) << terminal.Screen();
  EXPECT_EQ(rows[first], std::string(80, 'a'));
  EXPECT_EQ(rows[first + 1], std::string(20, 'a'));
  EXPECT_EQ(rows[first + 2], "");  // CR and LF are a new row each
  EXPECT_EQ(rows[first + 3], std::string(80, 'b'));
  EXPECT_EQ(rows[first + 4].substr(0, 10), std::string(10, 'b'));
}

}  // namespace
}  // namespace e2e
