// The driver when the first read of a disk input fails and the next one finds the end: a
// failure that no real file gives on demand (a file of the kernel's fails every read alike),
// so the host's read(2) is played by a stand-in for this one test (the link wraps read: the
// file layer's host calls __wrap_read below, which fails the first read of the one input named
// and passes every other call to the real read). Everything else is the real run: the program's
// driver, its file layer and its host, on a real file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/driver.h"
#include "io/byte_string.h"
#include "io/program.h"
#include "recoding/recode.h"
#include "test_support/files.h"
#include "test_support/process.h"

namespace {

// The input whose first read fails (its inode number), and whether it has failed already.
ino_t failing_inode = 0;
bool failed_once = false;

}  // namespace

extern "C" ssize_t __real_read(int descriptor, void* into, size_t size);

extern "C" ssize_t __wrap_read(int descriptor, void* into, size_t size) {
  struct stat status;
  if (!failed_once && failing_inode != 0 && ::fstat(descriptor, &status) == 0 &&
      S_ISREG(status.st_mode) && status.st_ino == failing_inode) {
    failed_once = true;
    errno = EIO;
    return -1;
  }
  return __real_read(descriptor, into, size);
}

namespace {

std::string input_name;
std::string output_name;

int ConvertTheFiles() {
  return common::ConvertFile(io::ByteString(input_name), io::ByteString(output_name),
                             recoding::RecodeToWin1251);
}

// The run in a child, its console lines into `lines`; the child's exit status.
int RunConverting(const std::filesystem::path& lines) {
  return test_support::RunInChild([&] {
    if (std::freopen(lines.c_str(), "w", stdout) == nullptr) return 100;
    char name[] = "fenwold";
    char* argv[] = {name, nullptr};
    io::RunProgram(1, argv, &ConvertTheFiles);
  });
}

// An input of no length, as a file of the kernel's reports it (an empty file here): its length
// is found by a read, which fails; the next read is the end. The failed read is reported, never
// "Success!".
TEST(DriverReadFault, AFirstReadThatFailsBeforeTheEndIsReported) {
  test_support::TempDir dir;
  test_support::WriteFile(dir.path() / "in", "");
  struct stat status;
  ASSERT_EQ(::stat((dir.path() / "in").c_str(), &status), 0);
  failing_inode = status.st_ino;
  input_name = (dir.path() / "in").string();
  output_name = (dir.path() / "out").string();
  EXPECT_EQ(RunConverting(dir.path() / "lines"), io::kStatusFailureReported);
  const std::string lines = test_support::ReadFile(dir.path() / "lines");
  EXPECT_NE(lines.find("Can't read from input file!\r\nError 57: Device I/O error\r\n"),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("Success!"), std::string::npos) << lines;
}

}  // namespace
