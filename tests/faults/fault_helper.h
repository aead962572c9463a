#ifndef TESTS_FAULTS_FAULT_HELPER_H_
#define TESTS_FAULTS_FAULT_HELPER_H_

// Running the built programs under faults made for real: a child process whose limits, user
// and standard descriptors are set before it starts, watched while it runs and reaped under a
// deadline; and a real pseudo-terminal inside tmux whose program can be found and signalled.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace faults {

// Standard input and output of a child: a descriptor of the test's to give it, kClosed or
// kDevNull.
inline constexpr int kClosed = -1;
// Standard output into a pipe that the test reads.
inline constexpr int kCaptured = -2;
// /dev/null.
inline constexpr int kDevNull = -3;

struct ChildOptions {
  std::filesystem::path cwd;
  int stdin_fd = kDevNull;
  int stdout_fd = kCaptured;
  // Runs in the child between fork and exec: async-signal-safe calls only (setrlimit, setresuid).
  std::function<void()> before_exec{};
  // How long Wait lets the program run before it takes it for hung.
  std::chrono::seconds hang_limit = std::chrono::seconds(60);
};

// A running program. Its standard error goes to /dev/null; its environment is the test's, with
// LANG=C.UTF-8 and no other locale variable. Killed and reaped at the end if still running.
class Child final {
 public:
  Child(const std::vector<std::string>& argv, ChildOptions options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until the program sits in the read (or write) system call, i.e. it waits for its
  // input (or for room in its output); false if it ends or a minute passes first.
  bool WaitUntilBlockedIn(long syscall_number);

  // Reads the captured output to its end and reaps the program; the wait status. A program
  // still running after the hang limit is killed, so that a hang fails the test instead of the
  // suite.
  int Wait();

  // Closes the test's end of the captured output: the program's writes to it fail from now on.
  void CloseCapturedOutput();

  const std::string& out() const { return out_; }

 private:
  std::chrono::seconds hang_limit_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string out_;
  bool reaped_ = false;
  int status_ = 0;
};

// Waits until the process `pid` (not a child of the test's) sits in the system call; false
// if it is gone or a minute passes first.
bool WaitUntilBlockedIn(pid_t pid, long syscall_number);

// Waits until `path` holds at least `size` bytes; false after a minute.
bool WaitForSize(const std::filesystem::path& path, std::uintmax_t size);

// The write end of a FIFO, opened once a reader has opened it (the program under test); -1
// after a minute.
int OpenFifoForWriting(const std::filesystem::path& path);

// Writes all of `bytes` to `fd`; false when the reader has gone.
bool WriteAll(int fd, std::string_view bytes);

// A tmux session of its own, 80 by 25, running one program under sh in `cwd`. Around the
// program the shell saves the terminal's modes (stty -g) before and after it, and records its
// exit status (128 + the signal for a program that died by one). The pane stays after the
// program ends.
class Pane final {
 public:
  Pane(const std::filesystem::path& cwd, const std::vector<std::string>& argv);
  ~Pane();
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  void Keys(const std::vector<std::string>& keys);
  std::string Screen();
  // tmux display-message of `format`, such as "#{cursor_flag}".
  std::string Show(const std::string& format);
  bool WaitForScreen(std::string_view text);
  // The program's process id once it has started; -1 after a minute.
  pid_t ProgramPid();
  // The program's exit status as the shell saw it; -1 after a minute.
  int WaitForExit();
  // The terminal's modes before the program started and after it ended.
  std::string ModesBefore();
  std::string ModesAfter();

 private:
  std::string Tmux(std::vector<std::string> args);

  std::string socket_;
  std::filesystem::path work_;
};

// Whether the programs were built with AddressSanitizer (which valgrind cannot run).
bool BuiltWithAddressSanitizer();

}  // namespace faults

#endif  // TESTS_FAULTS_FAULT_HELPER_H_
