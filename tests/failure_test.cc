// Every failure a run reports: the step's line, the report line, exit status 1, and what stays
// behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_helper.h"

namespace e2e {
namespace {

// One failing step of fenwold run in a folder of its own: what the folder holds first, the
// two names, the step's line and report line, and what must stay behind.
struct FailedStep {
  const char* name;
  void (*prepare)(const TempDir& dir);
  const char* input;
  const char* output;
  const char* echoed_input;
  const char* echoed_output;
  const char* step;
  const char* report;
  void (*check)(const TempDir& dir);
};

void WriteInput(const TempDir& dir) { WriteFile(dir / "in.txt", "text"); }
void MakeFolder(const TempDir& dir) { std::filesystem::create_directory(dir / "sub"); }
void NoOutput(const TempDir& dir) { EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")); }

const FailedStep kFailedSteps[] = {
    {"AMissingInputIsNotFoundAndNoOutputIsMade", [](const TempDir&) {}, "missing.txt", "out.txt",
     "MISSING.TXT", "OUT.TXT", "Can't open input file!", "Error 53: File not found", NoOutput},
    {"AnInputInAMissingFolderIsPathNotFound", [](const TempDir&) {}, "nowhere/in.txt", "out.txt",
     "NOWHERE/IN.TXT", "OUT.TXT", "Can't open input file!", "Error 76: Path not found", NoOutput},
    {"AnOutputInAMissingFolderIsPathNotFound", WriteInput, "in.txt", "nowhere/out.txt", "IN.TXT",
     "NOWHERE/OUT.TXT", "Can't open output file!", "Error 76: Path not found",
     [](const TempDir& dir) { EXPECT_EQ(ReadFile(dir / "in.txt"), "text"); }},
    // A folder is no file to write: no prompt (it is not an existing file), and the open fails.
    {"AFolderAsOutputCannotBeOpened",
     [](const TempDir& dir) {
       WriteInput(dir);
       MakeFolder(dir);
     },
     "in.txt", "sub", "IN.TXT", "SUB", "Can't open output file!",
     "Error 75: Path/File access error",
     [](const TempDir& dir) { EXPECT_TRUE(std::filesystem::is_directory(dir / "sub")); }},
    {"AFolderAsInputCannotBeOpened", MakeFolder, "sub", "out.txt", "SUB", "OUT.TXT",
     "Can't open input file!", "Error 75: Path/File access error", [](const TempDir&) {}},
    // The memory of a process read from its start: the kernel answers the read with an I/O
    // error (nothing is mapped at address 0), while the open succeeds.
    {"AReadThatFailsIsReportedAndTheOutputStaysEmpty", [](const TempDir&) {}, "/proc/self/mem",
     "out.txt", "/PROC/SELF/MEM", "OUT.TXT", "Can't read from input file!",
     "Error 57: Device I/O error",
     [](const TempDir& dir) { EXPECT_EQ(ReadFile(dir / "out.txt"), ""); }},
    // A socket exists but is no file to open: an access error, not "Too many files".
    {"ASocketAsInputIsAnAccessError",
     [](const TempDir& dir) { ASSERT_EQ(mknod((dir / "socket").c_str(), S_IFSOCK | 0600, 0), 0); },
     "socket", "out.txt", "SOCKET", "OUT.TXT", "Can't open input file!",
     "Error 75: Path/File access error", NoOutput},
};

// Names the row in the test's output instead of dumping its bytes.
void PrintTo(const FailedStep& failure, std::ostream* out) { *out << failure.name; }

class Failure : public testing::TestWithParam<FailedStep> {};

TEST_P(Failure, IsReported) {
  const FailedStep& failure = GetParam();
  TempDir dir;
  failure.prepare(dir);
  const RunResult run =
      RunCommand({FenwoldPath(), failure.input, failure.output}, {.cwd = dir.path()});
  EXPECT_EQ(run.out,
            FailedRun(failure.echoed_input, failure.echoed_output, failure.step, failure.report));
  EXPECT_EQ(run.status, 1);
  failure.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Steps, Failure, testing::ValuesIn(kFailedSteps),
                         [](const testing::TestParamInfo<FailedStep>& row) {
                           return std::string(row.param.name);
                         });

// The user's own terminal as the input file, by every name, with the keys on that terminal: a
// clear refusal at the open (the console's device, as CONS: is for input), never an instant
// empty success, and no output made.
TEST(TheTerminalAsInput, IsRefusedAtTheOpen) {
  for (const char* name : {"/dev/tty", "/dev/stdin"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    Terminal pane(dir.path(), Exec({FenwoldPath(), name, "out"}));
    EXPECT_EQ(pane.WaitForExit(), 1);
    const std::string upper = name == std::string("/dev/tty") ? "/DEV/TTY" : "/DEV/STDIN";
    EXPECT_NE(pane.Screen().find("InFile:  " + upper +
                                 "\nOutFile: OUT\n\n"
                                 "Can't open input file!\nError 54: Bad file mode\n"),
              std::string::npos)
        << pane.Screen();
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
}

// Permissions bind only a user other than root: these run the programs as nobody.
class AsNobody : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the programs as another user";
    if (RunCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "true"})
            .status != 0) {
      GTEST_SKIP() << "setpriv cannot change to user 65534 here";
    }
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
  }

  RunResult RunAsNobody(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     FenwoldPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, {.cwd = dir_.path()});
  }

  TempDir dir_;
};

TEST_F(AsNobody, AnUnreadableInputCannotBeOpened) {
  WriteFile(dir_ / "in.txt", "secret");
  std::filesystem::permissions(dir_ / "in.txt", std::filesystem::perms::none);
  const RunResult run = RunAsNobody({"in.txt", "out.txt"});
  EXPECT_EQ(run.out, FailedRun("IN.TXT", "OUT.TXT", "Can't open input file!",
                               "Error 75: Path/File access error"));
  EXPECT_EQ(run.status, 1);
}

TEST_F(AsNobody, AnOutputInAFolderThatCannotBeWritten) {
  WriteFile(dir_ / "in.txt", "text");
  std::filesystem::permissions(dir_ / "in.txt", std::filesystem::perms(0644));
  const RunResult run = RunAsNobody({"in.txt", "out.txt"});
  EXPECT_EQ(run.out, FailedRun("IN.TXT", "OUT.TXT", "Can't open output file!",
                               "Error 75: Path/File access error"));
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
}

// A full disk: a small tmpfs mounted in a mount namespace of the run's own.
class FullDisk : public testing::Test {
 protected:
  struct DiskRun {
    RunResult run;
    std::string output;    // the output file as the full disk held it
    std::size_t room = 0;  // the bytes free on the disk just before the run
  };

  // Runs fenwold from `in` to disk/out on a tmpfs of `size` (16 KiB unless given) at disk/,
  // first filled up when `fill` is set.
  DiskRun Convert(const std::string& input, bool fill, const std::string& size = "16k") {
    WriteFile(dir_ / "in", input);
    std::filesystem::create_directory(dir_ / "disk");
    const std::string script =
        "mount -t tmpfs -o size=" + size +
        " tmpfs disk || exit 97\n"
        "if [ -n \"$2\" ]; then head -c 1M /dev/zero > disk/fill 2>/dev/null; fi\n"
        "stat -f -c '%a %S' disk > room\n"
        "\"$1\" in disk/out; status=$?\n"
        "cp disk/out copied 2>/dev/null\n"
        "exit $status\n";
    DiskRun result;
    result.run =
        RunCommand({"unshare", "-m", "sh", "-c", script, "sh", FenwoldPath(), fill ? "1" : ""},
                   {.cwd = dir_.path()});
    if (std::filesystem::exists(dir_ / "copied")) result.output = ReadFile(dir_ / "copied");
    if (std::filesystem::exists(dir_ / "room")) {
      // Free blocks and the block size, as the file system itself counts them.
      std::istringstream room(ReadFile(dir_ / "room"));
      std::size_t blocks = 0;
      std::size_t block_size = 0;
      room >> blocks >> block_size;
      result.room = blocks * block_size;
    }
    return result;
  }

  void SetUp() override {
    if (RunCommand({"unshare", "-m", "true"}).status != 0) {
      GTEST_SKIP() << "no private mount namespace here (unshare -m is not allowed)";
    }
  }

  TempDir dir_;
};

const char kWriteFailure[] = "Can't write to output file!";

TEST_F(FullDisk, AChunkThatDoesNotFitIsDiskFull) {
  const std::string input = SampleBytes(100000);
  const DiskRun disk = Convert(input, /*fill=*/false);
  if (disk.run.status == 97) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  EXPECT_EQ(disk.run.out, FailedRun("IN", "DISK/OUT", kWriteFailure, "Error 61: Disk full"));
  EXPECT_EQ(disk.run.status, 1);
  // What reached the disk is the start of the converted text, as much as fitted: the disk's
  // whole free room, which the input is far larger than.
  ASSERT_GT(disk.room, 0u);
  ASSERT_LT(disk.room, input.size());
  EXPECT_EQ(disk.output.size(), disk.room);
  EXPECT_EQ(disk.output, ToWin1251(input.substr(0, disk.room)));
}

// A long output, which sets its space aside ahead of its writes, on a disk with room for less
// than it and less than a step of that: the disk still takes as much of the converted text as
// fits, to its last free byte.
TEST_F(FullDisk, ALongOutputFillsTheDiskToItsLastByte) {
  const std::string input = SampleBytes(6 * 1024 * 1024);
  const DiskRun disk = Convert(input, /*fill=*/false, "3m");
  if (disk.run.status == 97) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  EXPECT_EQ(disk.run.out, FailedRun("IN", "DISK/OUT", kWriteFailure, "Error 61: Disk full"));
  EXPECT_EQ(disk.run.status, 1);
  ASSERT_GT(disk.room, 1024u * 1024);
  ASSERT_LT(disk.room, input.size());
  EXPECT_EQ(disk.output.size(), disk.room);
  EXPECT_EQ(disk.output, ToWin1251(input.substr(0, disk.room)));
}

// A short input on a disk that is full already: its bytes wait in the file layer's buffer
// until the close, and the failure there is reported instead of "Success!".
TEST_F(FullDisk, TheLastBytesThatDoNotFitAreDiskFull) {
  const DiskRun disk = Convert("ten bytes.", /*fill=*/true);
  if (disk.run.status == 97) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  EXPECT_EQ(disk.run.out, FailedRun("IN", "DISK/OUT", kWriteFailure, "Error 61: Disk full"));
  EXPECT_EQ(disk.run.status, 1);
  EXPECT_EQ(disk.output, "");
}

}  // namespace
}  // namespace e2e
