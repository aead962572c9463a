// Faults of the machine around a run: too few descriptors, a read-only disk, a disk with no
// room for a new file, another user's files, an input cut short by another process, and the
// output's folder removed under the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::Banner;
using e2e::FailedRun;
using e2e::Lines;
using e2e::ReadFile;
using e2e::RunCommand;
using e2e::TempDir;
using e2e::WriteFile;
using test_support::Child;
using test_support::OpenFifoForWriting;
using test_support::Terminal;
using test_support::WaitForSize;
using test_support::WaitUntilBlockedIn;
using test_support::WriteAll;

// The fewest descriptors with which the program starts at all: the open that finds none free
// is reported with 67, and no output is made.
TEST(Resources, TooManyOpenFiles) {
  TempDir dir;
  WriteFile(dir / "in", "text");
  for (rlim_t limit = 3; limit <= 64; ++limit) {
    Child child({e2e::FenwoldPath(), "in", "out"}, {.cwd = dir.path(), .before_exec = [limit] {
                                                      const rlimit low = {limit, limit};
                                                      setrlimit(RLIMIT_NOFILE, &low);
                                                    }});
    const int status = child.Wait();
    // Too few for the loader or the runtime to start the program: try one more.
    if (child.out().empty()) continue;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string input_failure =
        FailedRun("IN", "OUT", "Can't open input file!", "Error 67: Too many files");
    const std::string output_failure =
        FailedRun("IN", "OUT", "Can't open output file!", "Error 67: Too many files");
    EXPECT_TRUE(child.out() == input_failure || child.out() == output_failure) << child.out();
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_EQ(ReadFile(dir / "in"), "text");
    return;
  }
  FAIL() << "the program did not start with up to 64 descriptors";
}

// A file size limit (ulimit -f) below the output's length, with SIGXFSZ at its default action
// (which ends a process): the write past the limit is the disk-full report and status 1, never
// "Success!" and never the end by SIGXFSZ, and the output keeps the converted start that the
// limit let in. At the last write-out (the close), and in the middle of the copy (100 blocks
// of 512 bytes, as `ulimit -f 100` sets it).
TEST(Resources, AFileSizeLimitIsADiskFullReport) {
  struct Case {
    rlim_t limit;
    std::size_t input_size;
  };
  for (const Case& c : {Case{4, 10}, Case{100 * 512, 300000}}) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + " bytes");
    TempDir dir;
    const std::string input = e2e::SampleBytes(c.input_size);
    WriteFile(dir / "in", input);
    const rlim_t limit = c.limit;
    Child child({e2e::FenwoldPath(), "in", "out"}, {.cwd = dir.path(), .before_exec = [limit] {
                                                      struct sigaction by_default = {};
                                                      by_default.sa_handler = SIG_DFL;
                                                      sigaction(SIGXFSZ, &by_default, nullptr);
                                                      const rlimit low = {limit, limit};
                                                      setrlimit(RLIMIT_FSIZE, &low);
                                                    }});
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(child.out(),
              FailedRun("IN", "OUT", "Can't write to output file!", "Error 61: Disk full"));
    EXPECT_EQ(ReadFile(dir / "out"), e2e::ToWin1251(input.substr(0, c.limit)));
    EXPECT_EQ(ReadFile(dir / "in"), input);
  }
}

// A small tmpfs in a mount namespace of the run's own, made by `script` under sh (with the
// program as $1), run from `dir`. Skips where namespaces or mounting are not allowed.
class PrivateDisk : public testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand({"unshare", "-m", "true"}).status != 0) {
      GTEST_SKIP() << "no private mount namespace here (unshare -m is not allowed)";
    }
    std::filesystem::create_directory(dir_ / "disk");
  }

  // Exit status 97: the tmpfs could not be mounted.
  e2e::RunResult Run(const std::string& script) {
    return RunCommand({"unshare", "-m", "sh", "-c", script, "sh", e2e::FenwoldPath()},
                      {.cwd = dir_.path()});
  }

  TempDir dir_;
};

TEST_F(PrivateDisk, AReadOnlyDiskTakesNoOutputAndGivesItsInput) {
  WriteFile(dir_ / "in", "text");
  const e2e::RunResult run =
      Run("mount -t tmpfs -o size=64k tmpfs disk || exit 97\n"
          "cp in disk/in && mount -o remount,ro disk || exit 97\n"
          "\"$1\" in disk/new; echo \"status $?\"\n"
          "\"$1\" disk/in out; echo \"status $?\"\n"
          "ls disk\n");
  if (run.status == 97) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  EXPECT_EQ(run.out,
            FailedRun("IN", "DISK/NEW", "Can't open output file!", "Error 70: Permission denied") +
                "status 1\n" + Banner("Lintaro") +
                Lines({"InFile:  DISK/IN", "OutFile: OUT", "", "Success!", ""}) + "status 0\nin\n");
  EXPECT_EQ(ReadFile(dir_ / "out"), "text");
}

TEST_F(PrivateDisk, ADiskWithNoRoomForANewFile) {
  WriteFile(dir_ / "in", "text");
  // Two inodes: the root folder and one file. The second file cannot be made.
  const e2e::RunResult run =
      Run("mount -t tmpfs -o size=64k,nr_inodes=2 tmpfs disk || exit 97\n"
          ": > disk/first || exit 97\n"
          "\"$1\" in disk/out; echo \"status $?\"\n"
          "ls disk\n");
  if (run.status == 97) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  EXPECT_EQ(run.out,
            FailedRun("IN", "DISK/OUT", "Can't open output file!", "Error 67: Too many files") +
                "status 1\nfirst\n");
}

// An existing output that the user agreed to replace (y at the prompt, on a real terminal,
// since only a typed key answers it), and then a failure.
class AgreedReplace : public testing::Test {
 protected:
  // Runs `argv` in the pane, answers the prompt with y, and expects the failure report.
  void AnswerYesAndExpect(const std::vector<std::string>& argv, const std::string& report,
                          const std::string& step = "Can't open output file!") {
    Terminal pane(dir_.path(), e2e::Exec(argv));
    ASSERT_TRUE(pane.WaitForScreen("Replace? [Y/N]")) << pane.Screen();
    ASSERT_TRUE(e2e::AnswerOnScreen(pane, "y")) << pane.Screen();
    ASSERT_TRUE(pane.WaitForScreen(report)) << pane.Screen();
    EXPECT_EQ(pane.WaitForExit(), 1);
    EXPECT_NE(pane.Screen().find(step + "\n" + report), std::string::npos) << pane.Screen();
  }

  TempDir dir_;
};

TEST_F(AgreedReplace, AnotherUsersReadOnlyOutputStaysAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  if (RunCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "true"}).status !=
      0) {
    GTEST_SKIP() << "setpriv cannot change to user 65534 here";
  }
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
  WriteFile(dir_ / "in", "new text");
  WriteFile(dir_ / "out", "old text");
  std::filesystem::permissions(dir_ / "in", std::filesystem::perms(0644));
  std::filesystem::permissions(dir_ / "out", std::filesystem::perms(0444));
  AnswerYesAndExpect({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                      e2e::FenwoldPath(), "in", "out"},
                     "Error 75: Path/File access error");
  EXPECT_EQ(ReadFile(dir_ / "out"), "old text");
  EXPECT_EQ(ReadFile(dir_ / "in"), "new text");
}

TEST_F(AgreedReplace, AnOutputOnAReadOnlyDiskStaysAsItWas) {
  if (RunCommand({"unshare", "-m", "true"}).status != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m is not allowed)";
  }
  std::filesystem::create_directory(dir_ / "disk");
  WriteFile(dir_ / "in", "new text");
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs disk || exit 97\n"
      "echo old > disk/out && mount -o remount,ro disk || exit 97\n"
      "\"$1\" in disk/out; status=$?\n"
      "cp disk/out kept\n"
      "exit $status\n";
  Terminal pane(dir_.path(), e2e::Exec({"/usr/bin/unshare", "-m", "sh", "-c", script, "sh",
                                        e2e::FenwoldPath()}));
  if (!pane.WaitForScreen("Replace? [Y/N]")) {
    if (pane.WaitForExit() == 97) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    FAIL() << pane.Screen();
  }
  ASSERT_TRUE(e2e::AnswerOnScreen(pane, "y")) << pane.Screen();
  ASSERT_TRUE(pane.WaitForScreen("Error 70: Permission denied")) << pane.Screen();
  EXPECT_EQ(pane.WaitForExit(), 1);
  EXPECT_EQ(ReadFile(dir_ / "kept"), "old\n");
}

// A replace that the user agreed to, then a read that fails before anything was written: the
// output opened for writing holds what was written to it, nothing, and the old contents are
// gone as agreed. (The process's own memory from address 0: the open succeeds, the read fails.)
TEST_F(AgreedReplace, AFailedFirstReadLeavesTheOutputEmpty) {
  WriteFile(dir_ / "out", "old text");
  AnswerYesAndExpect({e2e::FenwoldPath(), "/proc/self/mem", "out"}, "Error 57: Device I/O error",
                     "Can't read from input file!");
  EXPECT_EQ(ReadFile(dir_ / "out"), "");
}

// The output a FIFO whose reader goes away in the middle of the copy: the write that finds no
// reader is a failure report, not the end of the program by SIGPIPE.
TEST(Resources, TheOutputsReaderGoesAwayDuringTheCopy) {
  TempDir dir;
  WriteFile(dir / "in", e2e::SampleBytes(1 << 20));
  ASSERT_EQ(mkfifo((dir / "out").c_str(), 0600), 0);
  Terminal pane(dir.path(), e2e::Exec({e2e::FenwoldPath(), "in", "out"}));
  ASSERT_TRUE(pane.WaitForScreen("Replace? [Y/N]")) << pane.Screen();
  const int reader = open((dir / "out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(e2e::AnswerOnScreen(pane, "y")) << pane.Screen();
  const pid_t program = pane.ProgramPid();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitUntilBlockedIn(program, {SYS_write}));
  close(reader);
  EXPECT_EQ(pane.WaitForExit(), 1);
  EXPECT_NE(pane.Screen().find("Can't write to output file!\nError 57: Device I/O error"),
            std::string::npos)
      << pane.Screen();
}

// Two runs writing the same output at once: the first (reading a FIFO that the test feeds)
// holds its output until it ends; the second, on a terminal where y answers its replace
// prompt, is refused when it opens the output, with 70, and changes nothing; a third run reads
// the held output as its input meanwhile. The first run's output is its own input converted,
// with nothing of the second's in it.
TEST(Resources, ASecondRunWritingTheSameOutputIsRefused) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "feed").c_str(), 0600), 0);
  WriteFile(dir / "other", e2e::SampleBytes(5000));
  Child first({e2e::FenwoldPath(), "feed", "out"}, {.cwd = dir.path()});
  const int feed = OpenFifoForWriting(dir / "feed");
  ASSERT_GE(feed, 0);
  const std::string sent = e2e::SampleBytes(200000);
  ASSERT_TRUE(WriteAll(feed, std::string_view(sent).substr(0, 100000)));
  ASSERT_TRUE(WaitForSize(dir / "out", 1));
  ASSERT_TRUE(first.WaitUntilBlockedIn(SYS_read));

  {
    Terminal second(dir.path(), e2e::Exec({e2e::FenwoldPath(), "other", "out"}));
    ASSERT_TRUE(second.WaitForScreen("Replace? [Y/N]")) << second.Screen();
    ASSERT_TRUE(e2e::AnswerOnScreen(second, "y")) << second.Screen();
    EXPECT_EQ(second.WaitForExit(), 1);
    EXPECT_NE(second.Screen().find("Can't open output file!\nError 70: Permission denied"),
              std::string::npos)
        << second.Screen();
  }
  const e2e::RunResult third = RunCommand({e2e::FenwoldPath(), "out", "copy"}, {.cwd = dir.path()});
  EXPECT_EQ(third.status, 0) << third.out;
  EXPECT_TRUE(third.out.ends_with(Lines({"Success!", ""}))) << third.out;

  ASSERT_TRUE(WriteAll(feed, std::string_view(sent).substr(100000)));
  close(feed);
  const int status = first.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(first.out(),
            Banner("Lintaro") + Lines({"InFile:  FEED", "OutFile: OUT", "", "Success!", ""}));
  EXPECT_EQ(ReadFile(dir / "out"), e2e::ToWin1251(sent));
}

// The output's folder removed while the program waits for more input (a FIFO): the open output
// is written to its end, and the run ends normally.
TEST(Resources, TheOutputsFolderRemovedDuringTheCopy) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "sub");
  Child child({e2e::FenwoldPath(), "fifo", "sub/out"}, {.cwd = dir.path()});
  const int feed = OpenFifoForWriting(dir / "fifo");
  ASSERT_GE(feed, 0);
  const std::string sent = e2e::SampleBytes(300000);
  ASSERT_TRUE(WriteAll(feed, std::string_view(sent).substr(0, 200000)));
  ASSERT_TRUE(WaitForSize(dir / "sub" / "out", 1));
  ASSERT_TRUE(child.WaitUntilBlockedIn(SYS_read));
  std::filesystem::remove_all(dir / "sub");
  ASSERT_TRUE(WriteAll(feed, std::string_view(sent).substr(200000)));
  close(feed);
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(child.out(),
            Banner("Lintaro") + Lines({"InFile:  FIFO", "OutFile: SUB/OUT", "", "Success!", ""}));
  EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
}

}  // namespace
}  // namespace faults
