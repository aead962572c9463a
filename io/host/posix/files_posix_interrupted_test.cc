// The host's reads and writes when a signal cuts a call short, and when a write writes less than
// it was given. The signals are real: a handler installed without SA_RESTART, sent while the
// call is blocked on a pipe, makes read(2) and write(2) return early exactly as a user's
// terminal resize or job control would. A write that writes nothing without an error is the one
// answer no real descriptor gives on demand; it is played by a stand-in for write(2).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "io/host/files_host.h"
#include "io/host/posix/write_loop.h"
#include "test_support/wait.h"

namespace io::host {
namespace {

std::atomic<int> signals_caught{0};

void CountSignal(int) { ++signals_caught; }

// For one test: SIGUSR1 caught by a handler that does not restart the call it interrupts, and a
// pipe whose ends are closed at the end.
class InterruptedCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action = {};
    action.sa_handler = CountSignal;
    action.sa_flags = 0;  // no SA_RESTART: the interrupted call returns EINTR or a part count
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &saved_), 0);
    signals_caught = 0;
    ASSERT_EQ(pipe2(pipe_, O_CLOEXEC), 0);
  }
  void TearDown() override {
    sigaction(SIGUSR1, &saved_, nullptr);
    CloseWriteEnd();
    if (pipe_[0] >= 0) close(pipe_[0]);
  }

  FileHandle ReadEnd() const { return static_cast<FileHandle>(pipe_[0]); }
  FileHandle WriteEnd() const { return static_cast<FileHandle>(pipe_[1]); }
  void CloseWriteEnd() {
    if (pipe_[1] >= 0) close(pipe_[1]);
    pipe_[1] = -1;
  }

  // Fills the pipe until it takes no more; the number of bytes it holds.
  std::size_t FillPipe() const {
    const int flags = fcntl(pipe_[1], F_GETFL);
    fcntl(pipe_[1], F_SETFL, flags | O_NONBLOCK);
    std::size_t held = 0;
    const std::string chunk(4096, 'f');
    for (ssize_t put = 0; (put = write(pipe_[1], chunk.data(), chunk.size())) > 0;) {
      held += static_cast<std::size_t>(put);
    }
    fcntl(pipe_[1], F_SETFL, flags);
    return held;
  }

  // From another thread: waits until this thread sits in the system call, then sends it
  // SIGUSR1 and waits until the handler has run. False when either wait gives up.
  static bool InterruptWhenBlockedIn(pid_t thread_id, pthread_t thread, long syscall_number) {
    const std::string path = "/proc/self/task/" + std::to_string(thread_id) + "/syscall";
    const auto blocked = [&] {
      std::ifstream file(path);
      std::string number;
      file >> number;
      return number == std::to_string(syscall_number);
    };
    return test_support::WaitUntil(blocked) && pthread_kill(thread, SIGUSR1) == 0 &&
           test_support::WaitUntil([] { return signals_caught > 0; });
  }

  // Reads the pipe until `size` bytes came or nothing comes for a while.
  std::string Drain(std::size_t size) const {
    std::string got;
    char chunk[65536];
    while (got.size() < size) {
      pollfd ready = {pipe_[0], POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) break;
      const ssize_t count = read(pipe_[0], chunk, sizeof chunk);
      if (count <= 0) break;
      got.append(chunk, static_cast<std::size_t>(count));
    }
    return got;
  }

  struct sigaction saved_ = {};
  int pipe_[2] = {-1, -1};
};

TEST_F(InterruptedCallTest, AReadCutShortBeforeAnyByteCameIsMadeAgain) {
  const pid_t me = static_cast<pid_t>(syscall(SYS_gettid));
  const pthread_t self = pthread_self();
  std::atomic<bool> interrupted{false};
  std::thread other([&] {
    // Once the handler has run, the interrupted read has returned: the bytes come after it.
    interrupted = InterruptWhenBlockedIn(me, self, SYS_read);
    (void)!write(pipe_[1], "abc", 3);
  });
  std::uint8_t into[16] = {};
  const CountResult result = Read(ReadEnd(), into, sizeof into);
  other.join();
  ASSERT_TRUE(interrupted) << "the read was never blocked and interrupted";
  EXPECT_EQ(signals_caught, 1);
  ASSERT_TRUE(result.ok) << "failure " << static_cast<int>(result.failure);
  ASSERT_EQ(result.count, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(into), 3), "abc");
}

TEST_F(InterruptedCallTest, AWriteCutShortBeforeAnyByteWentIsMadeAgain) {
  const std::size_t held = FillPipe();
  ASSERT_GT(held, 0u);
  const std::string bytes(1000, 'w');  // below PIPE_BUF: the pipe takes all of it or none
  const pid_t me = static_cast<pid_t>(syscall(SYS_gettid));
  const pthread_t self = pthread_self();
  std::atomic<bool> interrupted{false};
  std::string got;
  std::thread other([&] {
    interrupted = InterruptWhenBlockedIn(me, self, SYS_write);
    got = Drain(held + bytes.size());
  });
  const Status status =
      Write(WriteEnd(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  other.join();
  ASSERT_TRUE(interrupted) << "the write was never blocked and interrupted";
  EXPECT_EQ(signals_caught, 1);
  EXPECT_TRUE(status.ok) << "failure " << static_cast<int>(status.failure);
  ASSERT_EQ(got.size(), held + bytes.size());
  EXPECT_EQ(got.substr(0, held), std::string(held, 'f'));
  EXPECT_EQ(got.substr(held), bytes);
}

TEST_F(InterruptedCallTest, AWriteCutShortAfterPartOfItWentGoesOnWithTheRest) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 23);
  const pid_t me = static_cast<pid_t>(syscall(SYS_gettid));
  const pthread_t self = pthread_self();
  std::atomic<bool> interrupted{false};
  std::atomic<bool> part_held{false};
  std::string got;
  std::thread other([&] {
    // The pipe has taken what it can hold and the write waits for room for the rest: the
    // signal makes write(2) return the count written so far.
    part_held = test_support::WaitUntil([&] {
      int held = 0;
      return ioctl(pipe_[0], FIONREAD, &held) == 0 && held > 0 &&
             static_cast<std::size_t>(held) < bytes.size() && fcntl(pipe_[1], F_GETPIPE_SZ) == held;
    });
    interrupted = InterruptWhenBlockedIn(me, self, SYS_write);
    got = Drain(bytes.size());
  });
  const Status status =
      Write(WriteEnd(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // A write that stopped after the part would leave the reader with only that part.
  CloseWriteEnd();
  other.join();
  ASSERT_TRUE(part_held && interrupted) << "the write was never blocked with part of it written";
  EXPECT_EQ(signals_caught, 1);
  EXPECT_TRUE(status.ok) << "failure " << static_cast<int>(status.failure);
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes) << "the bytes arrived changed or out of order";
}

// A stand-in for write(2) that gives the answers of a script, one a call, and records what it
// was given. No real descriptor writes nothing for a write of some bytes without reporting an
// error, so only a stand-in can give that answer.
class ScriptedWrite {
 public:
  explicit ScriptedWrite(std::vector<ssize_t> answers) : answers_(std::move(answers)) {}
  ssize_t operator()(int, const void* bytes, std::size_t) {
    if (calls_ == answers_.size()) {  // past the script
      errno = EIO;
      return -1;
    }
    const ssize_t answer = answers_[calls_++];
    if (answer > 0) {
      written_.append(static_cast<const char*>(bytes), static_cast<std::size_t>(answer));
    }
    return answer;
  }
  std::size_t calls() const { return calls_; }
  const std::string& written() const { return written_; }

 private:
  std::vector<ssize_t> answers_;
  std::size_t calls_ = 0;
  std::string written_;
};

TEST(WriteLoopTest, AWriteThatWritesNothingWithoutAnErrorIsAShortWriteNotALoop) {
  struct Case {
    std::vector<ssize_t> answers;
    std::size_t calls;
    std::string written;
  };
  const Case cases[] = {
      {{0}, 1, ""},         // at once
      {{4, 0}, 2, "0123"},  // after a partial write
  };
  const std::string bytes = "0123456789";
  for (const Case& c : cases) {
    ScriptedWrite write_call(c.answers);
    const Status status = WriteEveryByte(
        write_call, 7, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.failure, HostFailure::kShortWrite);
    EXPECT_EQ(write_call.calls(), c.calls);
    EXPECT_EQ(write_call.written(), c.written);
  }
}

}  // namespace
}  // namespace io::host
