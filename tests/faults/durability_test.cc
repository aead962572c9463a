// What "Success!" stands for when the machine around the run misbehaves: a power cut right after
// `fenwold a.866 a.txt && rm a.866`, one file shown under two mounts, an input that grows or
// shrinks while it is read, a disk that refuses the space asked for, a question that comes late,
// and a new output whose open fails after its create.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::FailedRun;
using e2e::ReadFile;
using e2e::RunCommand;
using e2e::TempDir;
using e2e::WriteFile;
using test_support::Child;
using test_support::kNotAllowed;
using test_support::RunInChild;
using test_support::ShellQuote;
using test_support::Terminal;
using test_support::WaitUntilBlockedIn;

// The shutdown request of ext4 (the kernel's EXT4_IOC_SHUTDOWN, which no installed header
// declares), and its flag that drops what the journal has not written yet: the disk is left as a
// power cut at that moment would leave it.
constexpr unsigned long kExt4Shutdown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t kShutdownWithoutLogFlush = 0x2;

// Exit status of a child whose loop-mounted disk could not be made here.
constexpr int kNoLoopDisk = 201;

// Runs `body` in a child with a mount namespace of its own, in which `dir`/disk.img, an ext4 of
// `megabytes` MiB, is mounted at `dir`/m. The mount goes away with the child.
int WithLoopDisk(const std::filesystem::path& dir, int megabytes,
                 const std::function<int()>& body) {
  return RunInChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return kNotAllowed;
    }
    const std::string make = "cd " + ShellQuote(dir.string()) + " && truncate -s " +
                             std::to_string(megabytes) +
                             "M disk.img && mkfs.ext4 -q -F disk.img >/dev/null 2>&1 && mkdir -p m"
                             " && mount -o loop disk.img m 2>/dev/null";
    if (std::system(make.c_str()) != 0) return kNoLoopDisk;
    return body();
  });
}

// Skips the test for the reasons WithLoopDisk's child gave.
#define SKIP_UNLESS_LOOP_DISK(code)                                                           \
  do {                                                                                        \
    if ((code) == kNotAllowed) GTEST_SKIP() << "no private mount namespace here (root only)"; \
    if ((code) == kNoLoopDisk) {                                                              \
      GTEST_SKIP() << "no loop-mounted ext4 here (needs root, a loop device, mkfs.ext4)";     \
    }                                                                                         \
  } while (false)

int Shell(const std::string& script) { return std::system(script.c_str()); }

// The line of docs/posix.md, then a power cut at once: after the disk is mounted again, the
// output holds the whole converted text, and the input is gone or whole. Sizes below and past
// the space set aside ahead of the writes (8 MiB steps past the first MiB) and past the
// write-back steps.
TEST(PowerCut, AfterSuccessAndRemovingTheInputTheOutputIsWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a loop device";
  for (const std::size_t size : {std::size_t{30000}, std::size_t{3000000}, std::size_t{20000000}}) {
    SCOPED_TRACE("input of " + std::to_string(size) + " bytes");
    TempDir dir;
    const std::string input = e2e::SampleBytes(size);
    WriteFile(dir / "a.866", input);
    const std::string quoted = ShellQuote(dir.path().string());
    const int code = WithLoopDisk(dir.path(), 96, [&] {
      // The input on the disk for good before the run: the test is about the run's output.
      if (Shell("cd " + quoted + " && cp a.866 m/ && sync") != 0) return 1;
      if (Shell("cd " + quoted + "/m && " + ShellQuote(e2e::FenwoldPath()) +
                " a.866 a.txt </dev/null >/dev/null && rm a.866") != 0) {
        return 2;
      }
      const int disk = ::open((dir / "m").c_str(), O_RDONLY | O_DIRECTORY);
      std::uint32_t flags = kShutdownWithoutLogFlush;
      if (disk < 0 || ::ioctl(disk, kExt4Shutdown, &flags) != 0) return kNoLoopDisk;
      ::close(disk);
      if (::umount2((dir / "m").c_str(), 0) != 0) return 3;
      return Shell("cd " + quoted +
                   " && mount -o loop disk.img m && cp m/a.txt after &&"
                   " { ! test -e m/a.866 || cp m/a.866 before; }; umount m") == 0
                 ? 0
                 : 4;
    });
    SKIP_UNLESS_LOOP_DISK(code);
    ASSERT_EQ(code, 0);
    // The removal of the input may be undone by the cut (it was not flushed): then the input
    // is back whole.
    if (std::filesystem::exists(dir / "before")) {
      EXPECT_TRUE(ReadFile(dir / "before") == input) << "the input came back damaged";
    }
    const std::string after = ReadFile(dir / "after");
    EXPECT_EQ(after.size(), input.size());
    EXPECT_TRUE(after == e2e::ToWin1251(input)) << "the output's bytes are not the conversion";
  }
}

// The disk gone (ext4 shut down) after every byte of the output was written and before its
// flush: the flushes of the new file and of its folder fail, and the run ends with the write
// failure, never "Success!". The input
// is a FIFO that the test holds open until the program has written all it was given (two whole
// bufferfuls, which go out as soon as they are full) and waits for more.
TEST(PowerCut, AFlushThatFailsIsAWriteFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a loop device";
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
  const std::string input = e2e::SampleBytes(128 * 1024);
  const int code = WithLoopDisk(dir.path(), 32, [&] {
    Child run({e2e::FenwoldPath(), "in", "m/out"}, {.cwd = dir.path()});
    const int writer = test_support::OpenFifoForWriting(dir / "in");
    if (writer < 0 || !test_support::WriteAll(writer, input)) return 1;
    if (!test_support::WaitForSize(dir / "m" / "out", input.size()) ||
        !run.WaitUntilBlockedIn(SYS_read)) {
      return 2;
    }
    const int disk = ::open((dir / "m").c_str(), O_RDONLY | O_DIRECTORY);
    std::uint32_t flags = kShutdownWithoutLogFlush;
    if (disk < 0 || ::ioctl(disk, kExt4Shutdown, &flags) != 0) return kNoLoopDisk;
    ::close(disk);
    ::close(writer);
    const int status = run.Wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) return 3;
    if (run.out().find("Success!") != std::string::npos) return 4;
    return run.out().find("Can't write to output file!\r\nError 57: Device I/O error\r\n") !=
                   std::string::npos
               ? 0
               : 5;
  });
  SKIP_UNLESS_LOOP_DISK(code);
  EXPECT_EQ(code, 0);
}

// A disk that refuses the 8 MiB preallocated ahead of a long output (an ext4 with less free than
// that; ext4, unlike tmpfs, keeps the blocks it found before it ran out): "Success!", and the
// output takes no more of the disk than its bytes.
TEST(SmallDisk, ARefusedPreallocationIsReleased) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a loop device";
  TempDir dir;
  const std::string input = e2e::SampleBytes(3 << 20);
  WriteFile(dir / "in", input);
  const int code = WithLoopDisk(dir.path(), 8, [&] {
    const e2e::RunResult run = RunCommand({e2e::FenwoldPath(), "in", "m/out"}, {.cwd = dir.path()});
    if (run.status != 0 || run.out.find("Success!") == std::string::npos) return 1;
    struct stat status;
    if (::stat((dir / "m" / "out").c_str(), &status) != 0) return 2;
    if (status.st_size != static_cast<off_t>(input.size())) return 3;
    // Allocated blocks of 512 bytes: the output's bytes in whole 4 KiB blocks, nothing more.
    const off_t rounded = (status.st_size + 4095) / 4096 * 4096;
    return status.st_blocks * 512 == rounded ? 0 : 4;
  });
  SKIP_UNLESS_LOOP_DISK(code);
  EXPECT_EQ(code, 0);
}

// One file under two names with two device numbers: an overlay's upper folder and its merged
// view, and a FUSE mirror (bindfs). After Y, the open of the output is refused as the same file
// ("Error 55"), and the file stays as it was, in both directions.
class TwoMounts : public testing::Test {
 protected:
  // Runs `script` (sh, the program as $1) in a private mount namespace on a terminal, answers
  // the question with y and expects the refusal. Exit status 97: the mount was not allowed.
  void ExpectRefused(const std::string& script, const std::string& in_name,
                     const std::string& out_name) {
    Terminal pane(dir_.path(), e2e::Exec({"/usr/bin/unshare", "-m", "sh", "-c", script, "sh",
                                          e2e::FenwoldPath(), in_name, out_name}));
    if (!pane.WaitForScreen("Replace? [Y/N]")) {
      if (pane.WaitForExit() == 97) GTEST_SKIP() << "mounting is not allowed here";
      FAIL() << pane.Screen();
    }
    ASSERT_TRUE(e2e::AnswerOnScreen(pane, "y")) << pane.Screen();
    ASSERT_TRUE(pane.WaitForScreen("Error 55: File already open")) << pane.Screen();
    EXPECT_EQ(pane.WaitForExit(), 1);
    EXPECT_NE(pane.Screen().find("Can't open output file!\nError 55: File already open"),
              std::string::npos)
        << pane.Screen();
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    input_ = e2e::SampleBytes(1440000);
  }

  TempDir dir_;
  std::string input_;
};

TEST_F(TwoMounts, AnOverlayShowsTheFileAgain) {
  for (const bool upper_first : {true, false}) {
    SCOPED_TRACE(upper_first ? "upper/a.866 merged/a.866" : "merged/a.866 upper/a.866");
    for (const char* folder : {"lower", "upper", "work", "merged"}) {
      std::filesystem::create_directories(dir_ / folder);
    }
    WriteFile(dir_ / "upper" / "a.866", input_);
    ExpectRefused(
        "mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged "
        "|| exit 97\n"
        "\"$1\" \"$2\" \"$3\"\n",
        upper_first ? "upper/a.866" : "merged/a.866", upper_first ? "merged/a.866" : "upper/a.866");
    EXPECT_TRUE(ReadFile(dir_ / "upper" / "a.866") == input_) << "the input was changed";
  }
}

TEST_F(TwoMounts, AFuseMirrorShowsTheFileAgain) {
  if (RunCommand({"sh", "-c", "command -v bindfs && command -v fusermount3"}).status != 0) {
    GTEST_SKIP() << "bindfs is not installed (Debian: bindfs, fuse3)";
  }
  std::filesystem::create_directories(dir_ / "real");
  std::filesystem::create_directories(dir_ / "view");
  WriteFile(dir_ / "real" / "a.866", input_);
  ExpectRefused(
      "bindfs real view || exit 97\n"
      "\"$1\" \"$2\" \"$3\"; status=$?\n"
      "fusermount3 -u view\n"
      "exit $status\n",
      "real/a.866", "view/a.866");
  EXPECT_TRUE(ReadFile(dir_ / "real" / "a.866") == input_) << "the input was changed";
}

// The output a FIFO that the test stops reading, so that the program waits in a write after it
// took the input's length; then `change` is done to the input and the FIFO read to its end.
// Gives what came through the FIFO; the terminal shows the rest.
std::string ChangeTheInputDuringTheCopy(const std::filesystem::path& dir, Terminal& pane,
                                        const std::function<void()>& change) {
  EXPECT_TRUE(pane.WaitForScreen("Replace? [Y/N]")) << pane.Screen();
  const int reader = ::open((dir / "out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(reader, 0);
  EXPECT_TRUE(e2e::AnswerOnScreen(pane, "y")) << pane.Screen();
  const pid_t program = pane.ProgramPid();
  EXPECT_GT(program, 0);
  EXPECT_TRUE(WaitUntilBlockedIn(program, {SYS_write}));
  change();
  std::string written;
  ::fcntl(reader, F_SETFL, 0);
  for (;;) {
    pollfd fd = {reader, POLLIN, 0};
    if (::poll(&fd, 1, 60000) <= 0) {
      ADD_FAILURE() << "the program stopped writing without ending";
      break;
    }
    char chunk[65536];
    const ssize_t got = ::read(reader, chunk, sizeof chunk);
    if (got <= 0) break;
    written.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(reader);
  return written;
}

// The input cut to a few bytes by another program during the copy: it ends before the length it
// had at its open, which is a failed read, never "Success!".
TEST(ChangingInput, CutShortDuringTheCopyIsAFailedRead) {
  TempDir dir;
  const std::string input = e2e::SampleBytes(1 << 20);
  WriteFile(dir / "in", input);
  ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0600), 0);
  Terminal pane(dir.path(), e2e::Exec({e2e::FenwoldPath(), "in", "out"}));
  const std::string written = ChangeTheInputDuringTheCopy(
      dir.path(), pane, [&] { std::filesystem::resize_file(dir / "in", 10); });
  EXPECT_EQ(pane.WaitForExit(), 1);
  EXPECT_NE(pane.Screen().find("Can't read from input file!\nError 62: Input past end of file"),
            std::string::npos)
      << pane.Screen();
  EXPECT_EQ(pane.Screen().find("Success!"), std::string::npos) << pane.Screen();
  EXPECT_LT(written.size(), input.size());
  EXPECT_EQ(written, e2e::ToWin1251(input.substr(0, written.size())));
}

// The input grown by another program after the run took its length: read to its new end.
TEST(ChangingInput, GrownDuringTheCopyIsReadToItsNewEnd) {
  TempDir dir;
  const std::string input = e2e::SampleBytes(1 << 20);
  const std::string more = e2e::SampleBytes(300001);
  WriteFile(dir / "in", input);
  ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0600), 0);
  Terminal pane(dir.path(), e2e::Exec({e2e::FenwoldPath(), "in", "out"}));
  const std::string written = ChangeTheInputDuringTheCopy(dir.path(), pane, [&] {
    std::ofstream(dir / "in", std::ios::binary | std::ios::app) << more;
  });
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_TRUE(pane.WaitForScreen("Success!")) << pane.Screen();
  EXPECT_EQ(written.size(), input.size() + more.size());
  EXPECT_TRUE(written == e2e::ToWin1251(input + more)) << "not every byte, converted";
}

// The question that comes late: the output appears while the open of the input (a FIFO) waits
// for its writer. Answered N on the terminal: status 2 and the output as it was.
TEST(LateQuestion, AnsweredNoLeavesTheOutputAndEndsWithStatus2) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
  Terminal pane(dir.path(), e2e::Exec({e2e::FenwoldPath(), "in", "out"}));
  ASSERT_TRUE(pane.WaitForScreen("OutFile: OUT")) << pane.Screen();
  WriteFile(dir / "out", "old text");
  const int writer = test_support::OpenFifoForWriting(dir / "in");
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(pane.WaitForScreen("Replace? [Y/N]")) << pane.Screen();
  ASSERT_TRUE(e2e::AnswerOnScreen(pane, "n")) << pane.Screen();
  EXPECT_EQ(pane.WaitForExit(), 2);
  ::close(writer);
  EXPECT_EQ(ReadFile(dir / "out"), "old text");
  EXPECT_EQ(pane.Screen().find("Success!"), std::string::npos) << pane.Screen();
}

// Standard input closed and too few descriptors: the new output's create lands on descriptor 0
// and moving it above the standard streams fails. The run fails with 67 and the file it made is
// gone. The fewest descriptors with which the input still opens (four, unless the test's own
// runner left more open) are found by trying.
TEST(NewOutput, AnOpenThatFailsAfterItsCreateLeavesNoFile) {
  TempDir dir;
  WriteFile(dir / "in", "text");
  for (rlim_t limit = 4; limit <= 64; ++limit) {
    Child child({e2e::FenwoldPath(), "in", "out"},
                {.cwd = dir.path(), .stdin_fd = test_support::kClosed, .before_exec = [limit] {
                   const rlimit low = {limit, limit};
                   setrlimit(RLIMIT_NOFILE, &low);
                 }});
    const int status = child.Wait();
    if (child.out().empty() || child.out().find("Can't open input file!") != std::string::npos) {
      continue;
    }
    SCOPED_TRACE("limit " + std::to_string(limit));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(child.out(),
              FailedRun("IN", "OUT", "Can't open output file!", "Error 67: Too many files"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_EQ(ReadFile(dir / "in"), "text");
    return;
  }
  FAIL() << "the input did not open with up to 64 descriptors";
}

}  // namespace
}  // namespace faults
