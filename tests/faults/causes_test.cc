// Faults whose report names their cause: no descriptor left above a closed standard input, a
// mount whose file system program has died, a device that is full. Each made for real.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "test_support/process.h"
#include "test_support/terminal.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::FailedRun;
using e2e::ReadFile;
using e2e::RunCommand;
using e2e::TempDir;
using e2e::WriteFile;
using test_support::Child;
using test_support::kClosed;
using test_support::Terminal;

// Standard input closed and no descriptor allowed past the standard streams: the input opens
// as descriptor 0, which the run moves above 2, and the move is refused (F_DUPFD answers
// EINVAL at the limit). That is too many files, not a missing one.
TEST(Causes, NoDescriptorAboveAClosedStandardInputIsTooManyFiles) {
  TempDir dir;
  WriteFile(dir / "in", "text");
  Child child({e2e::FenwoldPath(), "in", "out"}, {.cwd = dir.path(),
                                                  .stdin_fd = kClosed,
                                                  .before_exec =
                                                      [] {
                                                        const rlimit low = {3, 3};
                                                        setrlimit(RLIMIT_NOFILE, &low);
                                                      },
                                                  .hang_limit = std::chrono::seconds(10)});
  const int status = child.Wait();
  // AddressSanitizer's runtime, before main, moves a descriptor it opened on 0 above 2 and
  // retries for ever when it cannot: such a build never reaches the banner here.
  if (WIFSIGNALED(status) && child.out().empty()) {
    GTEST_SKIP() << "the program's runtime does not start without a descriptor above the "
                    "standard streams (a sanitizer build)";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(child.out(),
            FailedRun("IN", "OUT", "Can't open input file!", "Error 67: Too many files"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// A FUSE mirror (bindfs) whose program was killed: the mount stays, and every call on a name
// under it fails with ENOTCONN. The disk is there and does not answer: "Disk not ready", for
// the input and for the output alike. Made in a mount namespace of its own, which takes the
// dead mount with it when it ends.
TEST(Causes, ADeadFuseMountIsADiskNotReady) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system";
  if (RunCommand({"sh", "-c", "command -v bindfs"}).status != 0) {
    GTEST_SKIP() << "bindfs is not installed (Debian: bindfs)";
  }
  if (RunCommand({"unshare", "-m", "true"}).status != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m is not allowed)";
  }
  TempDir dir;
  WriteFile(dir / "in", "text");
  std::filesystem::create_directories(dir / "real");
  WriteFile(dir / "real" / "in", "text");
  std::filesystem::create_directories(dir / "view");
  // Exit status 97: bindfs could not mount.
  const std::string script = R"(
    bindfs -f real view 2>/dev/null &
    mirror=$!
    tries=0
    until mountpoint -q view; do
      tries=$((tries + 1))
      [ "$tries" -le 200 ] || exit 97
      kill -0 "$mirror" 2>/dev/null || exit 97
      sleep 0.05
    done
    kill -9 "$mirror"
    wait "$mirror"
    "$1" view/in out; echo "status $?"
    "$1" in view/out; echo "status $?"
  )";
  const e2e::RunResult run = RunCommand(
      {"unshare", "-m", "sh", "-c", script, "sh", e2e::FenwoldPath()}, {.cwd = dir.path()});
  if (run.status == 97) GTEST_SKIP() << "bindfs could not mount here (no /dev/fuse?)";
  EXPECT_EQ(run.out,
            FailedRun("VIEW/IN", "OUT", "Can't open input file!", "Error 71: Disk not ready") +
                "status 1\n" +
                FailedRun("IN", "VIEW/OUT", "Can't open output file!", "Error 71: Disk not ready") +
                "status 1\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  EXPECT_EQ(ReadFile(dir / "real" / "in"), "text");
}

// /dev/full as the output, answered Y on a terminal: its writes fail with ENOSPC, a full disk,
// whatever the device.
TEST(Causes, AFullDeviceAsTheOutputIsDiskFull) {
  TempDir dir;
  WriteFile(dir / "in", e2e::SampleBytes(70000));
  Terminal pane(dir.path(), e2e::Exec({e2e::FenwoldPath(), "in", "/dev/full"}));
  ASSERT_TRUE(pane.WaitForScreen("Replace? [Y/N]")) << pane.Screen();
  ASSERT_TRUE(e2e::AnswerOnScreen(pane, "y")) << pane.Screen();
  EXPECT_EQ(pane.WaitForExit(), 1);
  EXPECT_NE(pane.Screen().find("Can't write to output file!\nError 61: Disk full"),
            std::string::npos)
      << pane.Screen();
}

}  // namespace
}  // namespace faults
