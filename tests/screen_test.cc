// The programs on terminals other than a plain 80 by 25 one, in tmux: resized while the prompt
// waits, a terminal that cannot address its cursor (TERM=dumb), and the screen device on a
// terminal wider than its 80 columns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_helper.h"

namespace e2e {
namespace {

const char kPrompt[] = "Output file exist! Replace? [Y/N]";

struct Size {
  int columns;
  int rows;
};

class ResizedAtThePrompt : public testing::TestWithParam<Size> {};

// The terminal resized while the question waits: the answer and the lines after it go where
// the terminal's cursor really is, in its new size, so that each stands on its own row in
// order, nothing written over another, and the bottom row stays free.
TEST_P(ResizedAtThePrompt, TheLinesAfterItStayReadable) {
  const Size size = GetParam();
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  // Lines of the shell's first, so that the question stands low on the screen, below the rows
  // that the smaller terminal keeps.
  Terminal terminal(dir.path(), "i=1; while [ $i -le 15 ]; do echo line $i; i=$((i+1)); done; " +
                                    Exec({FenwoldPath(), "in", "out"}));
  ASSERT_TRUE(terminal.WaitForScreen(kPrompt));
  terminal.Resize(size.columns, size.rows);
  ASSERT_EQ(terminal.Show("#{window_width} #{window_height}"),
            std::to_string(size.columns) + " " + std::to_string(size.rows));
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
