// Names that change while a run starts, and inputs that end in a way of their own. Whatever
// the output's name leads to by the time it is opened, the input is never written and a file
// the question did not cover is never written; an input that has ended converts with
// "Success!".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "test_support/wait.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::Banner;
using e2e::Lines;
using e2e::ReadFile;
using e2e::RunCommand;
using e2e::RunResult;
using e2e::TempDir;
using e2e::WriteFile;

// With no question answered (standard input is /dev/null: a question ends the run), every run
// must make a file of its own. Another process keeps putting under the output's name a hard
// link to the input, nothing, a symbolic link to it, nothing, another user's file, nothing. A
// run either converts into a new file or meets a name that is taken and asks, which ends it.
TEST(ChangingNames, TheInputAndAFileNotAskedForAreNeverWritten) {
  TempDir dir;
  const std::string input = e2e::SampleBytes(100000);  // more than one bufferful
  const std::string other = "another user's text\n";
  WriteFile(dir / "in", input);
  WriteFile(dir / "other", other);
  const std::string converted =
      Banner("Lintaro") + Lines({"InFile:  IN", "OutFile: OUT", "", "Success!", ""});
  const std::string asked = Banner("Lintaro") + Lines({"InFile:  IN", "OutFile: OUT", ""}) +
                            "Output file exist! Replace? [Y/N] ";
  int successes = 0;
  int questions = 0;
  {
    const test_support::NameSwapper swapper(dir / "out", dir / "in", dir / "other");
    for (int run = 0; run < 400; ++run) {
      const RunResult result = RunCommand({e2e::FenwoldPath(), "in", "out"}, {.cwd = dir.path()});
      ASSERT_EQ(ReadFile(dir / "in"), input) << "run " << run << ":\n" << result.out;
      ASSERT_EQ(ReadFile(dir / "other"), other) << "run " << run << ":\n" << result.out;
      if (result.out == converted) {
        ++successes;
      } else {
        ASSERT_EQ(result.out, asked) << "run " << run;
        ++questions;
      }
    }
  }
  // Both ways were taken, so the name did change under the runs.
  EXPECT_GT(successes, 0);
  EXPECT_GT(questions, 0);
}

// Two file systems number their files alike: the first file of a fresh tmpfs is inode 2 on
// both, and they are still two files.
TEST(ChangingNames, TwoFilesOfOneInodeNumberOnTwoDisksAreTwoFiles) {
  if (RunCommand({"unshare", "-m", "true"}).status != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m is not allowed)";
  }
  TempDir dir;
  std::filesystem::create_directory(dir / "one");
  std::filesystem::create_directory(dir / "two");
  WriteFile(dir / "text", "\x80\x81");
  const RunResult run =
      RunCommand({"unshare", "-m", "sh", "-c",
                  "mount -t tmpfs tmpfs one && mount -t tmpfs tmpfs two || exit 97\n"
                  "cp text one/in || exit 97\n"
                  "\"$1\" one/in two/out; echo \"status $?\"\n"
                  "stat -c %i one/in two/out\n"
                  "cat two/out > out\n",
                  "sh", e2e::FenwoldPath()},
                 {.cwd = dir.path()});
  if (run.status == 97) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  const std::string report = Banner("Lintaro") +
                             Lines({"InFile:  ONE/IN", "OutFile: TWO/OUT", "", "Success!", ""}) +
                             "status 0\n";
  EXPECT_EQ(run.out.substr(0, report.size()), report);
  // The row means something only when the numbers are one.
  const std::string numbers = run.out.substr(std::min(report.size(), run.out.size()));
  const std::size_t line_end = numbers.find('\n');
  ASSERT_NE(line_end, std::string::npos) << numbers;
  EXPECT_EQ(numbers.substr(0, line_end + 1), numbers.substr(line_end + 1)) << numbers;
  EXPECT_EQ(ReadFile(dir / "out"), "\xC0\xC1");
}

// A pseudo-terminal whose other end is closed once everything typed there has been read: the
// reads then fail (EIO), which is that input's end, not a failing device.
TEST(EndingInputs, ATerminalWhoseOtherEndHangsUp) {
  // Neither end may pass to the program: it would keep the terminal from hanging up.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::fcntl(master, F_SETFD, FD_CLOEXEC), 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  // The test holds the terminal too, raw, so that the bytes wait there as typed.
  const int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct termios raw;
  ASSERT_EQ(::tcgetattr(held, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(held, TCSANOW, &raw), 0);
  const std::string typed = "\x80\x81 text\r\n\x1a and after";
  ASSERT_TRUE(test_support::WriteAll(master, typed));
  const auto waiting = [&] {
    int count = -1;
    return ::ioctl(held, FIONREAD, &count) == 0 ? count : -1;
  };
  // The terminal passes the bytes on from its master a moment later.
  ASSERT_TRUE(test_support::WaitUntil([&] { return waiting() == static_cast<int>(typed.size()); }));

  TempDir dir;
  test_support::Child program({e2e::FenwoldPath(), terminal, "out"}, {.cwd = dir.path()});
  // Everything typed has been read once nothing waits on the terminal.
  EXPECT_TRUE(test_support::WaitUntil([&] { return waiting() == 0; }));
  ::close(held);
  ::close(master);
  const int status = program.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string shown = terminal;
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(program.out(),
            Banner("Lintaro") + Lines({"InFile:  " + shown, "OutFile: OUT", "", "Success!", ""}));
  EXPECT_EQ(ReadFile(dir / "out"), e2e::ToWin1251(typed));  // 0x1A is no end on a terminal
}

// Files of the kernel that cannot be positioned at their end (their length is 0 and a seek
// there fails) are read to their end like a pipe.
TEST(EndingInputs, KernelFilesWithoutALengthAreReadToTheirEnd) {
  struct Case {
    std::string file;
    std::string starts;  // what the converted output starts with
  };
  const std::string version = ReadFile("/proc/version");
  ASSERT_FALSE(version.empty());
  const std::vector<Case> cases = {
      {"/proc/version", version},
      {"/proc/self/status", "Name:\tfenwold\n"},  // the program's own
      {"/proc/cpuinfo", "processor\t: 0\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult run = RunCommand({e2e::FenwoldPath(), c.file, "out"}, {.cwd = dir.path()});
    EXPECT_EQ(run.status, 0) << c.file;
    EXPECT_TRUE(run.out.ends_with(Lines({"", "Success!", ""}))) << c.file << "\n" << run.out;
    const std::string out = ReadFile(dir / "out");
    EXPECT_EQ(out.substr(0, c.starts.size()), c.starts) << c.file;
    EXPECT_EQ(out.back(), '\n') << c.file;  // the whole file, up to its last line
  }
}

}  // namespace
}  // namespace faults
