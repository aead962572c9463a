// The file layer on this host's own kinds of files (pipes, FIFOs, terminals and other
// character devices) and every host failure it maps, each produced for real: as the
// unprivileged user, at a limit of the process, on a read-only or full file system mounted in a
// private mount namespace of a child.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/byte_string_test_helper.h"
#include "io/errors.h"
#include "io/files.h"
#include "io/files_test_helper.h"
#include "io/host/files_host.h"
#include "io/host/posix/errno_failure.h"
#include "io/host/process_host.h"
#include "test_support/files.h"
#include "test_support/process.h"

namespace io {
namespace {

using host::HostFailure;
using test_support::BecomeNobody;
using test_support::kNotAllowed;
using test_support::RunInChild;
using testing::CodeOf;
using testing::NameOf;
using testing::PatternBytes;
using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

class PosixFilesTest : public ::testing::Test {
 protected:
  // A run started on the host: a write to a pipe that nothing reads fails instead of ending it.
  void SetUp() override { host::StartRun(0, nullptr); }
  void TearDown() override {
    CodeOf([] { CloseAllFiles(); });
  }

  static FileNumber Open(const ByteString& name, FileMode mode,
                         std::int16_t record_length = kDefaultRecordLength) {
    const FileNumber number = FreeFileNumber();
    OpenFile(name, number, record_length, mode);
    return number;
  }

  // Reads the way the driver does: end test, position, a chunk of at most 1024 bytes.
  static ByteString ReadAsTheDriverDoes(FileNumber in) {
    ByteString all;
    const std::int64_t length = FileLength(in);
    while (!AtEndOfFile(in)) {
      const std::int64_t left = length - FilePosition(in) + 1;
      EXPECT_GT(left, 0);
      all.Append(ReadUpTo(static_cast<std::int32_t>(std::min<std::int64_t>(left, 1024)), in));
    }
    return all;
  }

  // Forks a writer that sends `bytes` to `descriptor` in small pieces, with pauses, and exits.
  static pid_t StartWriter(int descriptor, const ByteString& bytes) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {
      const std::size_t size = std::min<std::size_t>(1000, bytes.size() - at);
      if (::write(descriptor, bytes.bytes().data() + at, size) != static_cast<ssize_t>(size)) {
        ::_exit(1);
      }
      if (at % 16000 == 0) ::usleep(2000);
    }
    ::_exit(0);
  }

  static void Reap(pid_t child) { ::waitpid(child, nullptr, 0); }

  TempDir dir_;
  ContinueOnError guard_;
};

// An input with no length: its length is kUnknownLength, its position 1 + the bytes handed out.
TEST_F(PosixFilesTest, APipeIsReadToItsEndWithoutALength) {
  const ByteString all = PatternBytes(200001);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t writer = StartWriter(ends[1], all);
  ::close(ends[1]);
  const FileNumber in =
      Open(ByteString("/proc/self/fd/" + std::to_string(ends[0])), FileMode::kInput);
  ::close(ends[0]);
  EXPECT_EQ(FileLength(in), kUnknownLength);
  EXPECT_EQ(FilePosition(in), 1);
  EXPECT_EQ(ReadAsTheDriverDoes(in), all);
  EXPECT_EQ(FilePosition(in), 200002);
  EXPECT_TRUE(AtEndOfFile(in));
  Reap(writer);
}

TEST_F(PosixFilesTest, AFifoEndsAtItsFirstEndOfTextByte) {
  ByteString all = PatternBytes(70000);
  all.bytes()[66000] = 0x1A;
  const std::filesystem::path fifo = dir_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(CodeOf([&] { ProbeFile(NameOf(fifo)); }), 0);  // nothing writes: must not block
  const pid_t child = ::fork();
  if (child == 0) {
    const int descriptor = ::open(fifo.c_str(), O_WRONLY);
    ::_exit(::write(descriptor, all.bytes().data(), all.size()) < 0 ? 1 : 0);
  }
  const FileNumber in = Open(NameOf(fifo), FileMode::kInput);
  EXPECT_EQ(FileLength(in), kUnknownLength);
  EXPECT_EQ(ReadAsTheDriverDoes(in), ByteString(all.bytes().first(66000)));
  EXPECT_EQ(FilePosition(in), 66001);
  CloseFile(in);
  Reap(child);
}

TEST_F(PosixFilesTest, CharacterDevicesHaveNoLengthAndNoEndOfTextByte) {
  const FileNumber null = Open(ByteString("/dev/null"), FileMode::kInput);
  EXPECT_EQ(FileLength(null), kUnknownLength);
  EXPECT_EQ(FilePosition(null), 1);
  EXPECT_TRUE(AtEndOfFile(null));
  const FileNumber zero = Open(ByteString("/dev/zero"), FileMode::kInput);
  ByteString into;
  ReadBytes(1024, zero, into);
  EXPECT_EQ(into, ByteString(std::string(1024, '\0')));
  EXPECT_EQ(FilePosition(zero), 1025);
  EXPECT_FALSE(AtEndOfFile(zero));
  EXPECT_EQ(FileLength(zero), kUnknownLength);
}

TEST_F(PosixFilesTest, AFileHoldingMoreThanItsLengthHasNoLength) {
  // The kernel gives the length of a process's command line as 0.
  const ByteString cmdline = ReadWholeFile("/proc/self/cmdline");
  ASSERT_FALSE(cmdline.empty());
  const FileNumber in = Open(ByteString("/proc/self/cmdline"), FileMode::kInput);
  EXPECT_EQ(FileLength(in), kUnknownLength);
  EXPECT_EQ(FilePosition(in), 1);
  EXPECT_EQ(ReadAsTheDriverDoes(in), cmdline);
  EXPECT_EQ(FileLength(in), kUnknownLength);
}

TEST_F(PosixFilesTest, AFileThatGrewBeforeItsLengthIsTakenIsMeasuredWhole) {
  WriteWholeFile(dir_.path() / "in", ByteString("abc"));
  const FileNumber in = Open(dir_.Name("in"), FileMode::kInput);
  ByteString into;
  ReadBytes(3, in, into);
  const int descriptor = ::open((dir_.path() / "in").c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(::write(descriptor, "de", 2), 2);
  ::close(descriptor);
  EXPECT_EQ(FileLength(in), 5);
  ReadBytes(2, in, into);
  EXPECT_EQ(into, ByteString("de"));
  EXPECT_EQ(FileLength(in), 5);
  EXPECT_TRUE(AtEndOfFile(in));
}

TEST_F(PosixFilesTest, OneCharacterDeviceMayBeOpenForInputAndOutputAtOnce) {
  Open(ByteString("/dev/null"), FileMode::kInput);
  const FileNumber out = Open(ByteString("/dev/null"), FileMode::kOutput);
  // A device is never cut: a cut of /dev/null would fail.
  PrintToFile(out, PatternBytes(100));
  EXPECT_EQ(FileLength(out), kUnknownLength);
  EXPECT_EQ(FilePosition(out), 101);
  CloseFile(out);
  EXPECT_EQ(CurrentErrorCode(), 0);
}

// A pseudo-terminal in raw mode: its slave is the file, its master the other side.
class Terminal final {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    name_ = ::ptsname(master_);
    slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
    termios settings;
    if (slave_ < 0 || ::tcgetattr(slave_, &settings) != 0) return;
    ::cfmakeraw(&settings);
    ok_ = ::tcsetattr(slave_, TCSANOW, &settings) == 0;
  }
  ~Terminal() {
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool ok() const { return ok_; }
  ByteString name() const { return ByteString(name_); }
  void Type(const std::string& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Shown(std::size_t size) const {
    std::string shown(size, '\0');
    std::size_t got = 0;
    while (got < size) {
      const ssize_t count = ::read(master_, shown.data() + got, size - got);
      if (count <= 0) break;
      got += static_cast<std::size_t>(count);
    }
    shown.resize(got);
    return shown;
  }
  // After this a read of the terminal fails.
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // Keeps the terminal open after the master is gone, so that reading it fails.
  void CloseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  bool ok_ = false;
};

TEST_F(PosixFilesTest, ATerminalInputPassesEndOfTextBytesAndEndsWhenItIsHungUp) {
  Terminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal can be made here";
  const FileNumber in = Open(terminal.name(), FileMode::kInput);
  EXPECT_EQ(FileLength(in), kUnknownLength);
  terminal.Type(
      std::string("ab\x1A"
                  "cd"));
  ByteString into;
  ReadBytes(5, in, into);
  EXPECT_EQ(into, ByteString(std::string("ab\x1A"
                                         "cd")));
  EXPECT_EQ(FilePosition(in), 6);
  terminal.Type(std::string("\x1A"));
  EXPECT_FALSE(AtEndOfFile(in));
  terminal.CloseSlave();
  terminal.CloseMaster();
  ReadBytes(1, in, into);
  EXPECT_EQ(into, ByteString{0x1A});
  EXPECT_TRUE(AtEndOfFile(in));
  EXPECT_EQ(CodeOf([&] { ReadBytes(1, in, into); }), kInputPastEndOfFile);
}

// A terminal is read one byte at a time: the run takes from it only the bytes asked for, and
// what it has not asked for stays for the next reader of the terminal.
TEST_F(PosixFilesTest, ATerminalIsReadOneByteAtATime) {
  Terminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal can be made here";
  const FileNumber in = Open(terminal.name(), FileMode::kInput);
  terminal.Type("abcdef");
  ByteString into;
  ReadBytes(2, in, into);
  EXPECT_EQ(into, ByteString("ab"));
  const std::string name(terminal.name().view());
  const int other = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  std::string rest(16, '\0');
  const ssize_t count = ::read(other, rest.data(), rest.size());
  ::close(other);
  ASSERT_GE(count, 0);
  rest.resize(static_cast<std::size_t>(count));
  EXPECT_EQ(rest, "cdef");
}

// How many read calls this process has made so far (/proc/self/io), or -1 where it cannot tell.
long long ReadCallsSoFar() {
  const std::string io_counts = test_support::ReadFile("/proc/self/io");
  const std::size_t at = io_counts.find("syscr: ");
  if (at == std::string::npos) return -1;
  return std::stoll(io_counts.substr(at + 7));
}

// A character device that is no terminal is read a bufferful at a time, not byte by byte (one
// read per byte took a second for 28,086 bytes of /dev/zero), and gives the same bytes: its
// 0x1A bytes are bytes like any other, and it has no length and no end.
TEST_F(PosixFilesTest, ACharacterDeviceThatIsNoTerminalIsReadInBufferfuls) {
  if (ReadCallsSoFar() < 0) GTEST_SKIP() << "/proc/self/io does not count the read calls here";
  constexpr std::int32_t kChunk = 1024;
  constexpr int kChunks = 256;  // 256 KiB: four bufferfuls of 64 KiB
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(device);
    const FileNumber in = Open(ByteString(device), FileMode::kInput);
    EXPECT_EQ(FileLength(in), kUnknownLength);
    const long long before = ReadCallsSoFar();
    ByteString all;
    for (int i = 0; i < kChunks; ++i) {
      ASSERT_FALSE(AtEndOfFile(in));
      ByteString chunk;
      ReadBytes(kChunk, in, chunk);
      ASSERT_EQ(chunk.size(), static_cast<std::size_t>(kChunk));
      all.Append(chunk.bytes());
    }
    const long long calls = ReadCallsSoFar() - before;
    // The bufferfuls, and the reads of /proc/self/io itself.
    EXPECT_LT(calls, 32) << calls << " reads for " << kChunk * kChunks << " bytes";
    EXPECT_EQ(FilePosition(in), std::int64_t{kChunk} * kChunks + 1);
    if (std::string_view(device) == "/dev/zero") {
      EXPECT_EQ(all, ByteString(std::string(static_cast<std::size_t>(kChunk) * kChunks, '\0')));
    }
    CloseFile(in);
  }
}

// The run's own terminal as the input file is refused with 54, under every name: its
// controlling terminal by its own name and as /dev/tty, and the terminal of standard input
// (as /dev/stdin). Writing to it stays allowed; another terminal can be read (above).
TEST_F(PosixFilesTest, TheRunsOwnTerminalIsRefusedAsInput) {
  Terminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal can be made here";
  const std::string name(terminal.name().view());
  // In a session of its own, where the terminal becomes the controlling one.
  const int own = RunInChild([&] {
    if (::setsid() < 0) return kNotAllowed;
    const int controlling = ::open(name.c_str(), O_RDWR);
    if (controlling < 0 || ::tcgetsid(controlling) != ::getsid(0)) return kNotAllowed;
    for (const char* input : {name.c_str(), "/dev/tty"}) {
      if (CodeOf([&] { Open(ByteString(input), FileMode::kInput); }) != kBadFileMode) return 1;
    }
    if (CodeOf([&] { CloseFile(Open(ByteString(name), FileMode::kOutput)); }) != 0) return 2;
    return FreeFileNumber() == 1 ? 0 : 3;
  });
  if (own == kNotAllowed) GTEST_SKIP() << "the terminal cannot become a controlling one here";
  EXPECT_EQ(own, 0);
  // As standard input only, in a session with no controlling terminal.
  EXPECT_EQ(
      RunInChild([&] {
        if (::setsid() < 0) return kNotAllowed;
        const int input = ::open(name.c_str(), O_RDONLY | O_NOCTTY);
        if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) return kNotAllowed;
        return static_cast<int>(CodeOf([&] { Open(ByteString("/dev/stdin"), FileMode::kInput); }));
      }),
      kBadFileMode);
}

TEST_F(PosixFilesTest, AFailedReadOfACharacterDeviceIs57) {
  // The kernel's log refuses a read smaller than its next record (EINVAL). It gives what it has
  // (one record) to a read of a bufferful; opened with a record length of 1 it is read one
  // byte at a time.
  const int probe = ::open("/dev/kmsg", O_RDONLY | O_NONBLOCK);
  char byte;
  const bool refuses = probe >= 0 && ::read(probe, &byte, 1) < 0 && errno == EINVAL;
  if (probe >= 0) ::close(probe);
  if (!refuses) GTEST_SKIP() << "the kernel's log cannot be read here or has no records";
  const FileNumber in = Open(ByteString("/dev/kmsg"), FileMode::kInput, 1);
  ByteString into{'k'};
  EXPECT_EQ(CodeOf([&] { ReadBytes(1, in, into); }), kDeviceIoError);
  EXPECT_EQ(into, ByteString{'k'});
  EXPECT_EQ(CodeOf([&] { AtEndOfFile(in); }), kDeviceIoError);
  EXPECT_EQ(FreeFileNumber(), 2);  // a failed read leaves the file open
}

TEST_F(PosixFilesTest, ATerminalOutputGetsEachByteAtOnceAndNoEndOfTextBytes) {
  Terminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal can be made here";
  const FileNumber out = Open(terminal.name(), FileMode::kOutput);
  PrintToFile(out, ByteString(std::string("a\x1A"
                                          "b\r\n")));
  EXPECT_EQ(terminal.Shown(4), std::string("ab\r\n"));  // before any close
  EXPECT_EQ(FileLength(out), kUnknownLength);
  CloseFile(out);
  EXPECT_EQ(CurrentErrorCode(), 0);
}

TEST_F(PosixFilesTest, AFifoOutputIsNeverCutAndGetsTheBytesPrinted) {
  const std::filesystem::path fifo = dir_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const FileNumber out = Open(NameOf(fifo), FileMode::kOutput);
  const ByteString text = PatternBytes(1000);
  PrintToFile(out, text);
  EXPECT_EQ(FileLength(out), kUnknownLength);
  EXPECT_EQ(FilePosition(out), 1001);
  CloseFile(out);
  EXPECT_EQ(CurrentErrorCode(), 0);
  std::string got(2000, '\0');
  EXPECT_EQ(::read(reader, got.data(), got.size()), 1000);
  got.resize(1000);
  EXPECT_EQ(ByteString(got), text);
  ::close(reader);
}

// An output is held for its run alone while it is open: another process's open of it for
// output is refused with 70 and leaves it as it was; reading it stays possible; once the first
// run closes it, the other can write it. A character device is no one's to hold.
TEST_F(PosixFilesTest, AnOpenOutputIsHeldAgainstOtherRunsButStaysReadable) {
  const std::filesystem::path path = dir_.path() / "held";
  const FileNumber out = Open(NameOf(path), FileMode::kOutput);
  PrintToFile(out, ByteString("first run"));
  FileLength(out);  // the bytes written out, so that a reader sees them
  const auto in_another_run = [&](const std::function<int()>& body) {
    return RunInChild([&] {
      CloseAllFiles();  // the child's copies of this run's files: not the other run's
      return body();
    });
  };
  EXPECT_EQ(in_another_run([&] { return CodeOf([&] { Open(NameOf(path), FileMode::kOutput); }); }),
            kPermissionDenied);
  EXPECT_EQ(in_another_run([&] {
              ContinueOnError guard;
              ByteString read;
              guard([&] { ReadBytes(9, Open(NameOf(path), FileMode::kInput), read); });
              return CurrentErrorCode() == 0 && read == ByteString("first run") ? 0 : 1;
            }),
            0);
  EXPECT_EQ(CodeOf([&] { Open(ByteString("/dev/null"), FileMode::kOutput); }), 0);
  EXPECT_EQ(in_another_run(
                [&] { return CodeOf([&] { Open(ByteString("/dev/null"), FileMode::kOutput); }); }),
            0);
  CloseAllFiles();
  EXPECT_EQ(ReadWholeFile(path), ByteString("first run"));
  EXPECT_EQ(in_another_run([&] {
              return CodeOf([&] {
                const FileNumber second = Open(NameOf(path), FileMode::kOutput);
                PrintToFile(second, ByteString("second"));
                CloseFile(second);
              });
            }),
            0);
  EXPECT_EQ(ReadWholeFile(path), ByteString("second"));
}

TEST_F(PosixFilesTest, AWriteToAPipeNothingReadsFailsWith57) {
  const std::filesystem::path fifo = dir_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const FileNumber out = Open(NameOf(fifo), FileMode::kOutput);
  ::close(reader);
  PrintToFile(out, ByteString("lost"));                        // waits in the buffer
  EXPECT_EQ(CodeOf([&] { CloseFile(out); }), kDeviceIoError);  // EPIPE
  EXPECT_EQ(FreeFileNumber(), out);
}

TEST_F(PosixFilesTest, CloseAllClosesEveryFileWhenOneFailsAndReportsTheFailure) {
  const std::filesystem::path fifo = dir_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const FileNumber before = Open(dir_.Name("before"), FileMode::kOutput);
  const FileNumber pipe = Open(NameOf(fifo), FileMode::kOutput);
  const FileNumber after = Open(dir_.Name("after"), FileMode::kOutput);
  ::close(reader);
  PrintToFile(before, ByteString("1"));
  PrintToFile(pipe, ByteString("2"));
  PrintToFile(after, ByteString("3"));
  EXPECT_EQ(CodeOf([] { CloseAllFiles(); }), kDeviceIoError);
  EXPECT_EQ(FreeFileNumber(), 1);
  EXPECT_EQ(ReadWholeFile(dir_.path() / "before"), ByteString("1"));
  EXPECT_EQ(ReadWholeFile(dir_.path() / "after"), ByteString("3"));
  EXPECT_EQ(pipe, 2);
  EXPECT_EQ(after, 3);
}

// A device that says it is full (ENOSPC) is a full disk, not a failing device.
TEST_F(PosixFilesTest, AFullCharacterDeviceFailsWith61AndIsClosed) {
  const FileNumber out = Open(ByteString("/dev/full"), FileMode::kOutput);
  EXPECT_EQ(CodeOf([&] { PrintToFile(out, ByteString("x")); }), kDiskFull);
  EXPECT_EQ(FreeFileNumber(), out);
}

// The screen and console devices write to standard output: what it does not take is a failed
// write, by the cause its write gave. Standard output of this test is put in turn on /dev/full,
// closed, and on a pipe that nothing reads, and given back after each.
TEST_F(PosixFilesTest, TheScreenAndConsoleDevicesReportAFailingStandardOutput) {
  int unread[2];
  ASSERT_EQ(::pipe(unread), 0);
  ::close(unread[0]);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  struct Case {
    const char* what;
    int descriptor;  // -1: closed
    ErrorCode code;
  };
  const std::vector<Case> cases = {
      {"/dev/full", full, kDiskFull},
      {"closed", -1, kDeviceUnavailable},
      {"a pipe nothing reads", unread[1], kDeviceIoError},
  };
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  for (const Case& c : cases) {
    for (const char* device : {"CONS:", "SCRN:"}) {
      const FileNumber out = Open(ByteString(device), FileMode::kOutput);
      if (c.descriptor < 0) {
        ::close(STDOUT_FILENO);
      } else {
        ::dup2(c.descriptor, STDOUT_FILENO);
      }
      const ErrorCode code = CodeOf([&] { PrintToFile(out, ByteString("text")); });
      ::dup2(saved, STDOUT_FILENO);
      EXPECT_EQ(code, c.code) << c.what << " " << device;
      CloseFile(out);
    }
  }
  ::close(saved);
  ::close(full);
  ::close(unread[1]);
}

TEST_F(PosixFilesTest, FailuresOfReadAndSeekOnTheHost) {
  // /proc/self/mem cannot be positioned at its end, and reading its address 0 fails (EIO). As
  // an input it has no length, as a pipe has none; an output's length has no such way out.
  const FileNumber written = Open(ByteString("/proc/self/mem"), FileMode::kOutput);
  EXPECT_EQ(CodeOf([&] { FileLength(written); }), kBadRecordNumber);
  CloseFile(written);
  const FileNumber mem = Open(ByteString("/proc/self/mem"), FileMode::kInput);
  EXPECT_EQ(FileLength(mem), kUnknownLength);
  EXPECT_EQ(CodeOf([&] { AtEndOfFile(mem); }), kDeviceIoError);
  EXPECT_EQ(CodeOf([&] { ReadUpTo(10, mem); }), kDeviceIoError);
  ByteString into{'k'};
  // /proc/self/pagemap refuses a read of a size that is not a multiple of 8 (EINVAL).
  const FileNumber pagemap = Open(ByteString("/proc/self/pagemap"), FileMode::kInput, 3);
  EXPECT_EQ(CodeOf([&] { ReadBytes(1, pagemap, into); }), kPathFileAccessError);
  EXPECT_EQ(into, ByteString{'k'});
  EXPECT_EQ(FreeFileNumber(), 3);
}

TEST_F(PosixFilesTest, AnyOtherWriteFailureIs75) {
  // The child's own score refuses a text that is not a number (EINVAL).
  const int code = RunInChild([] {
    ContinueOnError guard;
    guard([] {
      const FileNumber out = FreeFileNumber();
      OpenFile(ByteString("/proc/self/oom_score_adj"), out, kDefaultRecordLength,
               FileMode::kOutput);
      PrintToFile(out, ByteString("not a number"));
      CloseFile(out);
    });
    return CurrentErrorCode();
  });
  EXPECT_EQ(code, kPathFileAccessError);
}

// A socket exists but cannot be opened as a file (ENXIO): an access error either way, never
// "Too many files". A device node whose device is not there (no driver for its number, ENXIO
// too) is an unavailable device either way.
TEST_F(PosixFilesTest, ASocketIsAnAccessErrorAndAMissingDeviceIsUnavailable) {
  const std::filesystem::path socket = dir_.path() / "socket";
  ASSERT_EQ(::mknod(socket.c_str(), S_IFSOCK | 0600, 0), 0);
  EXPECT_EQ(CodeOf([&] { Open(NameOf(socket), FileMode::kInput); }), kPathFileAccessError);
  EXPECT_EQ(CodeOf([&] { Open(NameOf(socket), FileMode::kOutput); }), kPathFileAccessError);
  EXPECT_EQ(CodeOf([&] { ProbeFile(NameOf(socket)); }), 0);
  EXPECT_EQ(CodeOf([&] { ProbeFile(ByteString("/dev/null")); }), 0);
  EXPECT_EQ(FreeFileNumber(), 1);

  // Major 240 is kept for local use: no driver of this kernel has it.
  const std::filesystem::path device = dir_.path() / "device";
  if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(240, 7)) != 0) {
    GTEST_SKIP() << "device nodes cannot be made here";
  }
  EXPECT_EQ(CodeOf([&] { Open(NameOf(device), FileMode::kInput); }), kDeviceUnavailable);
  EXPECT_EQ(CodeOf([&] { Open(NameOf(device), FileMode::kOutput); }), kDeviceUnavailable);
  EXPECT_EQ(FreeFileNumber(), 1);
}

TEST_F(PosixFilesTest, AnImmutableFileRefusesOutputEvenToRoot) {
  const std::filesystem::path path = dir_.path() / "immutable";
  WriteWholeFile(path, ByteString("keep"));
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  int flags = 0;
  bool made = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  if (made) {
    flags |= FS_IMMUTABLE_FL;
    made = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!made) {
    ::close(descriptor);
    GTEST_SKIP() << "files cannot be made immutable here";
  }
  const ErrorCode code = CodeOf([&] { Open(NameOf(path), FileMode::kOutput); });
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags);
  ::close(descriptor);
  EXPECT_EQ(code, kPathFileAccessError);  // EPERM
  EXPECT_EQ(ReadWholeFile(path), ByteString("keep"));
}

TEST_F(PosixFilesTest, TooManyOpenFilesIs67) {
  WriteWholeFile(dir_.path() / "a", {});
  const ByteString a = dir_.Name("a");
  const ByteString b = dir_.Name("b");
  const int code = RunInChild([&] {
    const rlimit limit{16, 16};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return kNotAllowed;
    ContinueOnError guard;
    ErrorCode input = 0;
    while (input == 0 && FreeFileNumber() != 0) {
      guard([&] { OpenFile(a, FreeFileNumber(), kDefaultRecordLength, FileMode::kInput); });
      input = CurrentErrorCode();
    }
    guard([&] { OpenFile(b, FreeFileNumber(), kDefaultRecordLength, FileMode::kOutput); });
    return input == 67 && CurrentErrorCode() == 67 ? 67 : 1;
  });
  EXPECT_EQ(code, kTooManyFiles);
}

TEST_F(PosixFilesTest, AFileTooBigIs61AndClosesTheFile) {
  const ByteString name = dir_.Name("big");
  const int code = RunInChild([&] {
    const rlimit limit{100000, 100000};
    ::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return kNotAllowed;
    ContinueOnError guard;
    const FileNumber out = FreeFileNumber();
    guard([&] { OpenFile(name, out, kDefaultRecordLength, FileMode::kOutput); });
    guard([&] { PrintToFile(out, PatternBytes(200000)); });
    const ErrorCode printed = CurrentErrorCode();
    guard([&] { CloseFile(out); });  // nothing left to close
    return FreeFileNumber() == out && CurrentErrorCode() == printed ? printed : 1;
  });
  EXPECT_EQ(code, kDiskFull);
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "big"), 100000u);
}

// Preallocated space is taken on the disk past the file's end, until it is released.
TEST_F(PosixFilesTest, PreallocatedSpaceIsTheDisksUntilReleased) {
  constexpr off_t kMiB = 1024 * 1024;
  const host::OpenResult opened = host::OpenForOutput(dir_.Name("out"));
  ASSERT_TRUE(opened.ok);
  const int descriptor = static_cast<int>(opened.handle);
  ASSERT_EQ(::write(descriptor, "start", 5), 5);
  ASSERT_TRUE(host::Preallocate(opened.handle, 5, 8 * kMiB));
  struct stat status;
  ASSERT_EQ(::fstat(descriptor, &status), 0);
  EXPECT_EQ(status.st_size, 5);
  EXPECT_GE(status.st_blocks * 512, 8 * kMiB - 4096);
  EXPECT_TRUE(host::ReleasePreallocation(opened.handle).ok);
  ASSERT_EQ(::fstat(descriptor, &status), 0);
  EXPECT_EQ(status.st_size, 5);
  EXPECT_LE(status.st_blocks * 512, 64 * 1024);
  EXPECT_TRUE(host::Close(opened.handle).ok);
}

TEST_F(PosixFilesTest, ARunningProgramCannotBeOpenedForOutput) {
  const std::filesystem::path program = dir_.path() / "program";
  std::filesystem::copy_file("/bin/sleep", program);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(program.c_str(), "program", "10", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The file is busy once the child runs it.
  const std::filesystem::path running = "/proc/" + std::to_string(child) + "/exe";
  std::error_code error;
  for (int tries = 0; tries < 500 && std::filesystem::read_symlink(running, error) != program;
       ++tries) {
    ::usleep(10000);
  }
  const ErrorCode code =
      CodeOf([&] { OpenFile(NameOf(program), 1, kDefaultRecordLength, FileMode::kOutput); });
  CodeOf([] { CloseAllFiles(); });
  ::kill(child, SIGKILL);
  Reap(child);
  if (code == 0) GTEST_SKIP() << "this kernel lets a running program be opened for writing";
  EXPECT_EQ(code, kPermissionDenied);  // ETXTBSY
}

// The cases of permission run as the unprivileged user in a child; the folder and its files
// belong to root.
TEST_F(PosixFilesTest, NoPermissionIs75) {
  WriteWholeFile(dir_.path() / "unreadable", ByteString("secret"));
  WriteWholeFile(dir_.path() / "readonly", ByteString("keep"));
  std::filesystem::create_directory(dir_.path() / "closed");
  WriteWholeFile(dir_.path() / "closed" / "inside", ByteString("x"));
  std::filesystem::permissions(dir_.path() / "unreadable", std::filesystem::perms::owner_write);
  std::filesystem::permissions(dir_.path() / "readonly", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::others_read);
  std::filesystem::permissions(dir_.path() / "closed", std::filesystem::perms::owner_all);
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all |
                                                std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
  struct Case {
    std::string file;
    FileMode mode;
    ErrorCode code;
    ErrorCode probe;
  };
  const std::vector<Case> cases = {
      {"unreadable", FileMode::kInput, 75, 0},  // EACCES; it exists all the same
      {"readonly", FileMode::kOutput, 75, 0},   // EACCES
      {"readonly", FileMode::kInput, 0, 0},
      {"new", FileMode::kOutput, 75, 53},           // the folder is not writable
      {"closed/inside", FileMode::kInput, 75, 75},  // the folder cannot be searched
  };
  for (const Case& c : cases) {
    const ByteString name = dir_.Name(c.file);
    const int code = RunInChild([&] {
      if (!BecomeNobody()) return kNotAllowed;
      const ErrorCode open = CodeOf([&] {
        OpenFile(name, FreeFileNumber(), kDefaultRecordLength, c.mode);
        CloseAllFiles();
      });
      const ErrorCode probe = CodeOf([&] { ProbeFile(name); });
      return probe == c.probe ? open : 100 + probe;
    });
    if (code == kNotAllowed) GTEST_SKIP() << "cannot become the unprivileged user here";
    EXPECT_EQ(code, c.code) << c.file;
  }
  EXPECT_EQ(ReadWholeFile(dir_.path() / "readonly"), ByteString("keep"));
}

// In a child with a mount namespace of its own: a small tmpfs at `dir`, with `options`. The
// mount goes away with the child. False when mounting is not allowed here.
bool MountInChild(const std::filesystem::path& dir, const char* options, unsigned long flags) {
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("files_test", dir.c_str(), "tmpfs", flags, options) == 0;
}

TEST_F(PosixFilesTest, AReadOnlyFileSystemIs70ForOutput) {
  const std::filesystem::path mount = dir_.path() / "mount";
  std::filesystem::create_directory(mount);
  const int code = RunInChild([&] {
    if (!MountInChild(mount, "size=64k", 0)) return kNotAllowed;
    WriteWholeFile(mount / "old", ByteString("old"));
    if (::mount(nullptr, mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return kNotAllowed;
    }
    const ErrorCode existing = CodeOf([&] { Open(NameOf(mount / "old"), FileMode::kOutput); });
    const ErrorCode created = CodeOf([&] { Open(NameOf(mount / "new"), FileMode::kOutput); });
    ByteString into;
    const ErrorCode input =
        CodeOf([&] { ReadBytes(3, Open(NameOf(mount / "old"), FileMode::kInput), into); });
    CodeOf([] { CloseAllFiles(); });
    return existing == created && input == 0 && into == ByteString("old") ? existing : 1;
  });
  if (code == kNotAllowed) GTEST_SKIP() << "mounting is not allowed here";
  EXPECT_EQ(code, kPermissionDenied);  // EROFS
}

TEST_F(PosixFilesTest, AFullDiskIs61AndClosesTheFileAtOnce) {
  const std::filesystem::path mount = dir_.path() / "mount";
  std::filesystem::create_directory(mount);
  const int code = RunInChild([&] {
    if (!MountInChild(mount, "size=64k", 0)) return kNotAllowed;
    const FileNumber out = Open(NameOf(mount / "full"), FileMode::kOutput);
    const ErrorCode printed = CodeOf([&] { PrintToFile(out, PatternBytes(300000)); });
    const bool closed = FreeFileNumber() == out;
    const ErrorCode again = CodeOf([&] { CloseFile(out); });
    return closed && again == 0 ? printed : 1;
  });
  if (code == kNotAllowed) GTEST_SKIP() << "mounting is not allowed here";
  EXPECT_EQ(code, kDiskFull);  // ENOSPC
}

TEST_F(PosixFilesTest, AFullDiskAtTheCloseIs61) {
  const std::filesystem::path mount = dir_.path() / "mount";
  std::filesystem::create_directory(mount);
  const int code = RunInChild([&] {
    if (!MountInChild(mount, "size=64k", 0)) return kNotAllowed;
    WriteWholeFile(mount / "filler", PatternBytes(64 * 1024));
    const FileNumber out = Open(NameOf(mount / "last"), FileMode::kOutput);
    const ErrorCode printed = CodeOf([&] { PrintToFile(out, PatternBytes(5000)); });
    const ErrorCode closed = CodeOf([&] { CloseFile(out); });
    return printed == 0 && FreeFileNumber() == out ? closed : 1;
  });
  if (code == kNotAllowed) GTEST_SKIP() << "mounting is not allowed here";
  EXPECT_EQ(code, kDiskFull);
}

TEST_F(PosixFilesTest, NoRoomForANewFileIs67) {
  const std::filesystem::path mount = dir_.path() / "mount";
  std::filesystem::create_directory(mount);
  const int code = RunInChild([&] {
    if (!MountInChild(mount, "size=64k,nr_inodes=4", 0)) return kNotAllowed;
    // Room for four files: the later ones of these find none and are not made.
    for (int i = 0; i < 10; ++i) {
      try {
        WriteWholeFile(mount / std::to_string(i), ByteString("x"));
      } catch (const std::exception&) {
      }
    }
    return static_cast<int>(CodeOf([&] { Open(NameOf(mount / "new"), FileMode::kOutput); }));
  });
  if (code == kNotAllowed) GTEST_SKIP() << "mounting is not allowed here";
  EXPECT_EQ(code, kTooManyFiles);  // ENOSPC at the create
}

// A sparse file of 5 GiB and a few bytes: measured, positioned and read past every 32-bit limit.
TEST_F(PosixFilesTest, AFileOfFiveGibibytesIsMeasuredPositionedAndRead) {
  constexpr std::int64_t kHoles = std::int64_t{5} << 30;
  const std::filesystem::path path = dir_.path() / "large";
  {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    if (::pwrite(descriptor, "abc", 3, kHoles) != 3) {
      ::close(descriptor);
      GTEST_SKIP() << "this file system holds no file of 5 GiB";
    }
    ::close(descriptor);
  }
  const FileNumber in = Open(NameOf(path), FileMode::kInput);
  EXPECT_EQ(FileLength(in), kHoles + 3);
  std::int64_t zeros = 0;
  bool only_zeros = true;
  while (zeros < kHoles) {
    const std::span<const std::uint8_t> chunk =
        ReadUpTo(static_cast<std::int32_t>(std::min<std::int64_t>(kHoles - zeros, 1 << 20)), in);
    ASSERT_FALSE(chunk.empty());
    only_zeros = only_zeros && chunk.back() == 0 && chunk.front() == 0;
    zeros += static_cast<std::int64_t>(chunk.size());
    if (zeros == (std::int64_t{1} << 32)) {
      EXPECT_EQ(FilePosition(in), zeros + 1);
    }
  }
  EXPECT_TRUE(only_zeros);
  EXPECT_EQ(FilePosition(in), kHoles + 1);
  EXPECT_FALSE(AtEndOfFile(in));
  EXPECT_EQ(FileLength(in) - FilePosition(in) + 1, 3);
  ByteString last;
  ReadBytes(3, in, last);
  EXPECT_EQ(last, ByteString("abc"));
  EXPECT_TRUE(AtEndOfFile(in));
  EXPECT_EQ(FilePosition(in), kHoles + 4);
}

// A name or a component longer than the system takes.
TEST_F(PosixFilesTest, NamesTooLongAre64) {
  for (const ByteString& name :
       {ByteString(std::string(300, 'n')), ByteString("missing" + std::string(300, 'n') + "/x")}) {
    EXPECT_EQ(CodeOf([&] { Open(name, FileMode::kInput); }), kBadFileName) << name.view();
    EXPECT_EQ(CodeOf([&] { Open(name, FileMode::kOutput); }), kBadFileName) << name.view();
    EXPECT_EQ(CodeOf([&] { ProbeFile(name); }), kBadFileName) << name.view();
  }
}

TEST_F(PosixFilesTest, BytesOnlyOtherSystemsForbidAreOrdinaryAndNamesAreTakenAsGiven) {
  for (const std::string file : {"a\"+,;<=>[]|.txt", "back\\slash", "Mixed.Case.Name.Text", "con",
                                 "NUL", "prn", "longer than eight.and three"}) {
    const ByteString name = dir_.Name(file);
    const FileNumber out = Open(name, FileMode::kOutput);
    PrintToFile(out, ByteString(file));
    CloseFile(out);
    EXPECT_EQ(CurrentErrorCode(), 0) << file;
    EXPECT_EQ(ReadWholeFile(dir_.path() / file), ByteString(file));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "mixed.case.name.text"));
}

TEST_F(PosixFilesTest, NamesThatOnlyLookLikeDevicesAreFilesHere) {
  std::filesystem::current_path(dir_.path());
  for (const std::string name : {"KYBD", "SCRN", "CONS", "LPT1", "KYBDX", "LPT4:", "COM3:"}) {
    EXPECT_EQ(CodeOf([&] { CloseFile(Open(ByteString(name), FileMode::kOutput)); }), 0) << name;
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / name)) << name;
  }
}

// The same file under every spelling: the name itself, ./ in front, a hard link, a symbolic link.
TEST_F(PosixFilesTest, SameFileRuleHoldsForEverySpellingOfTheFile) {
  const ByteString old = PatternBytes(100);
  WriteWholeFile(dir_.path() / "a", old);
  std::filesystem::create_hard_link(dir_.path() / "a", dir_.path() / "hard");
  std::filesystem::create_symlink(dir_.path() / "a", dir_.path() / "soft");
  const std::vector<ByteString> spellings = {dir_.Name("a"), NameOf(dir_.path() / "." / "a"),
                                             dir_.Name("hard"), dir_.Name("soft"),
                                             NameOf(dir_.path() / "sub" / ".." / "a")};
  std::filesystem::create_directory(dir_.path() / "sub");
  for (const ByteString& first : spellings) {
    for (const ByteString& second : spellings) {
      Open(first, FileMode::kInput);
      EXPECT_EQ(CodeOf([&] { Open(second, FileMode::kOutput); }), kFileAlreadyOpen)
          << first.view() << " " << second.view();
      EXPECT_EQ(CodeOf([&] { Open(second, FileMode::kInput); }), 0);
      CloseAllFiles();
      const FileNumber out = Open(first, FileMode::kOutput);
      EXPECT_EQ(CodeOf([&] { Open(second, FileMode::kInput); }), kFileAlreadyOpen);
      EXPECT_EQ(CodeOf([&] { Open(second, FileMode::kOutput); }), kFileAlreadyOpen);
      EXPECT_EQ(CodeOf([&] {
                  PrintToFile(out, old);
                  CloseAllFiles();
                }),
                0);
    }
  }
  EXPECT_EQ(FreeFileNumber(), 1);
  EXPECT_EQ(ReadWholeFile(dir_.path() / "a"), old);
}

// After the question the output is opened by name while another process keeps putting under
// that name a hard link to the input, nothing, a symbolic link to it, nothing, another file,
// nothing. The rule holds on the file opened, not on what the name led to a moment before: the
// input is refused and left as it is, every time.
TEST_F(PosixFilesTest, AnOutputNameThatChangesIsJudgedByTheFileOpened) {
  const ByteString input = PatternBytes(100);
  WriteWholeFile(dir_.path() / "in", input);
  WriteWholeFile(dir_.path() / "other", {});
  int refused = 0;
  int written = 0;
  {
    const test_support::NameSwapper swapper(dir_.path() / "out", dir_.path() / "in",
                                            dir_.path() / "other");
    for (int round = 0; round < 3000; ++round) {
      const FileNumber in = Open(dir_.Name("in"), FileMode::kInput);
      const ErrorCode code = CodeOf([&] {
        const FileNumber out = Open(dir_.Name("out"), FileMode::kOutput);
        PrintToFile(out, ByteString("x"));
        CloseFile(out);
      });
      CloseFile(in);
      ASSERT_EQ(ReadWholeFile(dir_.path() / "in"), input) << round;
      ASSERT_TRUE(code == 0 || code == kFileAlreadyOpen) << round << ": " << code;
      ++(code == 0 ? written : refused);
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(written, 0);
  EXPECT_EQ(FreeFileNumber(), 1);
}

// An output made only new: a name that is taken in any way opens nothing and leaves what is
// there; a missing name is created; what fails fails with the codes of a plain open.
TEST_F(PosixFilesTest, AnOutputMadeOnlyNewOpensNothingThatIsThere) {
  WriteWholeFile(dir_.path() / "a", ByteString("old"));
  std::filesystem::create_directory(dir_.path() / "dir");
  std::filesystem::create_symlink("missing", dir_.path() / "dangling");
  std::filesystem::create_symlink("a", dir_.path() / "soft");
  ASSERT_EQ(::mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);  // no reader: never waited for
  struct Case {
    std::string file;
    ErrorCode code;  // 0: opened, or (taken) nothing opened
    bool taken;
  };
  const std::vector<Case> cases = {
      {"new", 0, false},
      {"a", 0, true},
      {"soft", 0, true},
      {"dangling", 0, true},
      {"fifo", 0, true},
      {"/dev/null", 0, true},
      {"dir", kPathFileAccessError, false},
      {"missing_dir/a", kPathNotFound, false},
      {"a/a", kPathNotFound, false},
  };
  for (const Case& c : cases) {
    const ByteString name = c.file.starts_with('/') ? ByteString(c.file) : dir_.Name(c.file);
    bool opened = false;
    EXPECT_EQ(CodeOf([&] { opened = OpenNewFile(name, 1, kDefaultRecordLength); }), c.code)
        << c.file;
    EXPECT_EQ(opened, c.code == 0 && !c.taken) << c.file;
    EXPECT_EQ(FreeFileNumber(), opened ? 2 : 1) << c.file;
    CloseAllFiles();
  }
  EXPECT_EQ(ReadWholeFile(dir_.path() / "a"), ByteString("old"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "new"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
}

TEST_F(PosixFilesTest, OpenFailuresOfTheHostMapToTheirCodes) {
  WriteWholeFile(dir_.path() / "a", {});
  std::filesystem::create_directory(dir_.path() / "dir");
  std::filesystem::create_symlink("loop", dir_.path() / "loop");
  std::filesystem::create_symlink("nowhere/x", dir_.path() / "dangling");
  struct Case {
    std::string file;
    ErrorCode input;
    ErrorCode output;
  };
  const std::vector<Case> cases = {
      {"missing", 53, 0},               // ENOENT in a folder that exists; created for output
      {"missing_dir/a", 76, 76},        // ENOENT, folder missing
      {"a/a", 76, 76},                  // ENOTDIR
      {"loop", 76, 76},                 // ELOOP
      {"dir", 75, 75},                  // a folder: opened and refused, or EISDIR
      {"dangling", 53, 76},             // ENOENT through a link into a missing folder
      {std::string(256, 'n'), 64, 64},  // ENAMETOOLONG
  };
  for (const Case& c : cases) {
    const ByteString name = dir_.Name(c.file);
    EXPECT_EQ(CodeOf([&] { Open(name, FileMode::kInput); }), c.input) << c.file;
    EXPECT_EQ(CodeOf([&] { CloseFile(Open(name, FileMode::kOutput)); }), c.output) << c.file;
    EXPECT_EQ(FreeFileNumber(), 1) << c.file;
  }
}

TEST(FailureOfErrnoTest, EachErrnoHasItsKind) {
  const std::vector<std::pair<int, HostFailure>> rows = {
      {ENOENT, HostFailure::kNotFound},
      {ENOTDIR, HostFailure::kPathNotFound},
      {ELOOP, HostFailure::kPathNotFound},
      {EACCES, HostFailure::kAccessDenied},
      {EPERM, HostFailure::kAccessDenied},
      {EISDIR, HostFailure::kIsDirectory},
      {EMFILE, HostFailure::kTooManyFiles},
      {ENFILE, HostFailure::kTooManyFiles},
      {ENAMETOOLONG, HostFailure::kNameTooLong},
      {ENXIO, HostFailure::kNoDevice},
      {ENODEV, HostFailure::kNoDevice},
      {EIO, HostFailure::kIo},
      {ENOTCONN, HostFailure::kNotReady},
      {EROFS, HostFailure::kReadOnly},
      {ETXTBSY, HostFailure::kBusy},
      {ENOSPC, HostFailure::kNoSpace},
      {EDQUOT, HostFailure::kNoSpace},
      {EFBIG, HostFailure::kFileTooBig},
      {EPIPE, HostFailure::kBrokenPipe},
      {EEXIST, HostFailure::kExists},
      {EINVAL, HostFailure::kOther},
      {EBUSY, HostFailure::kOther},
      {0, HostFailure::kOther},
  };
  for (const auto& [error_number, failure] : rows) {
    EXPECT_EQ(host::FailureOfErrno(error_number), failure) << error_number;
  }
}

}  // namespace
}  // namespace io
