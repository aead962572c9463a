// Standard output closed or a pipe nobody reads, and standard input that fails at the prompt:
// the conversion is unharmed, and nothing is taken for an answer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "test_support/quote.h"
#include "test_support/terminal.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::Banner;
using e2e::Lines;
using e2e::ReadFile;
using e2e::TempDir;
using e2e::WriteFile;
using test_support::Child;
using test_support::kClosed;
using test_support::kDevNull;
using test_support::OpenFifoForWriting;
using test_support::Terminal;
using test_support::WriteAll;

class Streams : public testing::Test {
 protected:
  void SetUp() override { WriteFile(dir_ / "in", input_); }

  int Convert(int stdin_fd, int stdout_fd) {
    Child child({e2e::FenwoldPath(), "in", "out"},
                {.cwd = dir_.path(), .stdin_fd = stdin_fd, .stdout_fd = stdout_fd});
    return child.Wait();
  }

  void ExpectConverted() {
    EXPECT_EQ(ReadFile(dir_ / "out"), e2e::ToWin1251(input_));
    EXPECT_EQ(ReadFile(dir_ / "in"), input_);
  }

  TempDir dir_;
  const std::string input_ = e2e::SampleBytes(70000);
};

TEST_F(Streams, ClosedStandardOutput) {
  const int status = Convert(kDevNull, kClosed);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectConverted();
}

// With both closed, the files take the lowest descriptors: console text must not reach them.
TEST_F(Streams, ClosedStandardInputAndOutput) {
  const int status = Convert(kClosed, kClosed);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectConverted();
}

TEST_F(Streams, StandardOutputAPipeThatNobodyReads) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  close(pipe_fds[0]);
  const int status = Convert(kClosed, pipe_fds[1]);
  close(pipe_fds[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectConverted();
}

// The console's own lines failing while the output is a file are lost, and the run goes on:
// the conversion is what the user asked for, and it is whole.
TEST_F(Streams, StandardOutputAFullDevice) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const int status = Convert(kDevNull, full);
  close(full);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectConverted();
}

// The screen or the console device as the output, with standard output on /dev/full, closed,
// or a pipe that nothing reads: the converted text went nowhere, and the run says so with a
// failure report (lost too) and status 1, never "Success!".
TEST_F(Streams, TheScreenOrConsoleAsTheOutputWritingNowhereFails) {
  struct Where {
    const char* what;
    int descriptor;
  };
  int unread[2];
  ASSERT_EQ(pipe2(unread, O_CLOEXEC), 0);
  close(unread[0]);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const Where where : {Where{"/dev/full", full}, Where{"closed", kClosed},
                            Where{"a pipe nothing reads", unread[1]}}) {
    for (const char* device : {"CONS:", "SCRN:", "scrn:x"}) {
      Child child({e2e::FenwoldPath(), "in", device},
                  {.cwd = dir_.path(), .stdin_fd = kDevNull, .stdout_fd = where.descriptor});
      const int status = child.Wait();
      ASSERT_TRUE(WIFEXITED(status)) << where.what << " " << device;
      EXPECT_EQ(WEXITSTATUS(status), 1) << where.what << " " << device;
    }
  }
  close(full);
  close(unread[1]);
  EXPECT_EQ(ReadFile(dir_ / "in"), input_);
}

// The reader of standard output goes away after the echo lines, while the program waits for
// its input (a FIFO): the rest of the run writes into a broken pipe.
TEST_F(Streams, StandardOutputAPipeThatClosesDuringTheRun) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  Child child({e2e::FenwoldPath(), "fifo", "out"}, {.cwd = dir_.path(), .stdin_fd = kClosed});
  const int feed = OpenFifoForWriting(dir_ / "fifo");
  ASSERT_GE(feed, 0);
  ASSERT_TRUE(child.WaitUntilBlockedIn(SYS_read));
  // Reading nothing more: the test's end of the pipe is closed here.
  child.CloseCapturedOutput();
  ASSERT_TRUE(WriteAll(feed, input_));
  close(feed);
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectConverted();
}

// Standard output the same file as the output or the input, under any name: the console text
// would land among the file's bytes, so the open is refused like that of one file as input and
// output, with 55, and the file holds the console text only (after its old bytes when standard
// output appends to it). The keys come from a terminal, where y answers the replace prompt
// that an existing output brings.
TEST(StandardOutputAsAFile, IsRefusedAsOutputAndAsInput) {
  struct Case {
    std::string command;  // an sh command run in the folder
    std::string kept;     // the file that was standard output: y, or what cat wrote
    std::string expected;
  };
  const std::string old = "old text\n";
  const std::string answered = "Output file exist! Replace? [Y/N] " + Lines({"Y", ""});
  const auto refused = [&](const std::string& input, const std::string& output,
                           const std::string& step) {
    return Banner("Lintaro") + Lines({"InFile:  " + input, "OutFile: " + output, ""}) +
           (step == "Can't open output file!" ? answered : "") +
           Lines({step, "Error 55: File already open", ""});
  };
  const std::string program = e2e::FenwoldPath();
  const std::vector<Case> cases = {
      {e2e::Exec({program, "in", "/dev/stdout"}) + " > y", "y",
       refused("IN", "/DEV/STDOUT", "Can't open output file!")},
      {"ln y link && " + e2e::Exec({program, "in", "link"}) + " >> y", "y",
       old + refused("IN", "LINK", "Can't open output file!")},
      {e2e::Exec({program, "y", "new"}) + " >> y", "y",
       old + refused("Y", "NEW", "Can't open input file!")},
      {test_support::ShellWords({program, "in", "/dev/stdout"}) + " | cat > piped", "piped",
       refused("IN", "/DEV/STDOUT", "Can't open output file!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempDir dir;
    WriteFile(dir / "in", "text");
    WriteFile(dir / "y", old);
    Terminal pane(dir.path(), c.command);
    EXPECT_TRUE(pane.KeysUntil({"y"}, [&] {
      return std::filesystem::exists(dir / c.kept) &&
             ReadFile(dir / c.kept).ends_with(Lines({"Error 55: File already open", ""}));
    })) << pane.Screen();
    EXPECT_EQ(pane.WaitForExit(), c.kept == "piped" ? 0 : 1);  // a pipeline's status is cat's
    EXPECT_EQ(ReadFile(dir / c.kept), c.expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    EXPECT_EQ(ReadFile(dir / "in"), "text");
  }
}

// Standard input that cannot be read at the replace prompt is no answer: the run ends there,
// as at the end of redirected input, and the existing output is left as it was.
class FailingInputAtThePrompt : public testing::TestWithParam<const char*> {};

TEST_P(FailingInputAtThePrompt, EndsTheRunAndChangesNothing) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  const std::string kind = GetParam();
  const int input = kind == "a folder"
                        ? open(dir.path().c_str(), O_RDONLY | O_CLOEXEC)
                        : open((dir / "sink").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(input, 0);
  Child child({e2e::FenwoldPath(), "in", "out"}, {.cwd = dir.path(), .stdin_fd = input});
  const int status = child.Wait();
  close(input);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(child.out(), Banner("Lintaro") + Lines({"InFile:  IN", "OutFile: OUT", ""}) +
                             "Output file exist! Replace? [Y/N] ");
  EXPECT_EQ(ReadFile(dir / "out"), "old text");
  EXPECT_EQ(ReadFile(dir / "in"), "new text");
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingInputAtThePrompt,
                         testing::Values("a folder", "a write-only descriptor"));

}  // namespace
}  // namespace faults
