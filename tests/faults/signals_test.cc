// SIGTERM and SIGHUP during the copy and at the replace prompt: the program dies by the signal,
// the terminal is as it was, and the output holds only bytes that were written whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/faults/fault_helper.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::ReadFile;
using e2e::TempDir;
using e2e::WriteFile;

class EndingSignal : public testing::TestWithParam<int> {};

std::string SignalName(const testing::TestParamInfo<int>& info) {
  return info.param == SIGTERM ? "Sigterm" : "Sighup";
}

// The input is a FIFO fed by the test, so that the signal comes while the program waits for
// more input in the middle of the copy, after its first write-out.
TEST_P(EndingSignal, DuringTheCopy) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  WriteFile(dir / "out", "old contents");
  Child child({e2e::FenwoldPath(), "fifo", "new"}, {.cwd = dir.path()});
  const int feed = OpenFifoForWriting(dir / "fifo");
  ASSERT_GE(feed, 0);
  const std::string sent = e2e::SampleBytes(200000);
  ASSERT_TRUE(WriteAll(feed, sent));
  ASSERT_TRUE(WaitForSize(dir / "new", 1));
  ASSERT_TRUE(child.WaitUntilBlockedIn(SYS_read));

  ASSERT_EQ(kill(child.pid(), GetParam()), 0);
  const int status = child.Wait();
  close(feed);
  ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  const std::string written = ReadFile(dir / "new");
  EXPECT_GT(written.size(), 0u);
  EXPECT_EQ(written, e2e::ToWin1251(sent.substr(0, written.size())));
  EXPECT_EQ(ReadFile(dir / "out"), "old contents");
}

// At the prompt on a real terminal: the program's raw mode and hidden cursor are undone
// before it dies, and the existing output is untouched.
TEST_P(EndingSignal, AtTheReplacePrompt) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  Pane pane(dir.path(), {e2e::FenwoldPath(), "in", "out"});
  ASSERT_TRUE(pane.WaitForScreen("Output file exist! Replace? [Y/N]")) << pane.Screen();
  const pid_t program = pane.ProgramPid();
  ASSERT_GT(program, 0);
  // What is to be undone: the terminal in raw mode, the cursor hidden.
  const e2e::RunResult modes = e2e::RunCommand({"stty", "-F", pane.Show("#{pane_tty}"), "-g"});
  ASSERT_EQ(modes.status, 0);
  EXPECT_NE(modes.out, pane.ModesBefore());
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "0");

  ASSERT_EQ(kill(program, GetParam()), 0);
  EXPECT_EQ(pane.WaitForExit(), 128 + GetParam());
  EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "1");
  EXPECT_EQ(ReadFile(dir / "out"), "old text");
  EXPECT_EQ(ReadFile(dir / "in"), "new text");
}

// The same on a terminal, where the cursor has been hidden since the banner: it is shown again
// and the terminal's modes are as before.
TEST_P(EndingSignal, DuringTheCopyOnATerminal) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  Pane pane(dir.path(), {e2e::FenwoldPath(), "fifo", "new"});
  const int feed = OpenFifoForWriting(dir / "fifo");
  ASSERT_GE(feed, 0);
  const std::string sent = e2e::SampleBytes(200000);
  ASSERT_TRUE(WriteAll(feed, sent));
  ASSERT_TRUE(WaitForSize(dir / "new", 1));
  const pid_t program = pane.ProgramPid();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitUntilBlockedIn(program, SYS_read));
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "0");

  ASSERT_EQ(kill(program, GetParam()), 0);
  EXPECT_EQ(pane.WaitForExit(), 128 + GetParam());
  close(feed);
  EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "1");
  const std::string written = ReadFile(dir / "new");
  EXPECT_EQ(written, e2e::ToWin1251(sent.substr(0, written.size())));
}

INSTANTIATE_TEST_SUITE_P(Faults, EndingSignal, testing::Values(SIGTERM, SIGHUP), SignalName);

}  // namespace
}  // namespace faults
