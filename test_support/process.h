#ifndef TEST_SUPPORT_PROCESS_H_
#define TEST_SUPPORT_PROCESS_H_

// Running a program as a user does, on POSIX: a real process with its standard streams on
// pipes, files or nothing, its limits and user set before it starts, watched while it runs and
// reaped under a deadline so that a hang fails the test instead of stopping the suite. Every
// run has the test's environment without its locale variables (and outside tmux), with LANG
// set, and SIGPIPE at its default action (the test itself ignores it).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/wait.h"

namespace test_support {

struct RunOptions {
  std::filesystem::path cwd{};               // empty: the test's own
  std::optional<std::string> stdin_bytes{};  // fed through a pipe; none: /dev/null
  std::filesystem::path stdin_path{};        // a file as standard input, when not empty
  std::string lang = "C.UTF-8";              // LANG; every LC_* variable is removed
};

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int status = -1;  // the exit status; 128 + the signal for a killed process
};

// Runs `argv` (argv[0] is the program, looked up in PATH) to its end, with standard output
// and error read through pipes. A run still going after the hang limit is killed.
RunResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options = {});

// Standard input and output of a Child: a descriptor of the test's to give it, or one of these.
inline constexpr int kClosed = -1;    // no descriptor at all
inline constexpr int kCaptured = -2;  // (output only) a pipe that the test reads
inline constexpr int kDevNull = -3;   // /dev/null

struct ChildOptions {
  std::filesystem::path cwd{};
  int stdin_fd = kDevNull;
  int stdout_fd = kCaptured;
  // Runs in the child between fork and exec: async-signal-safe calls only (setrlimit,
  // setresuid, sigaction).
  std::function<void()> before_exec{};
  // How long Wait lets the program run before it takes it for hung.
  std::chrono::milliseconds hang_limit = kHangLimit;
  // TERM, whatever the test's own is: a terminal that addresses its cursor unless told
  // otherwise; none: TERM unset.
  std::optional<std::string> term = "xterm";
};

// A running program (argv[0] is its path). Its standard error goes to /dev/null; its
// environment is the test's with LANG=C.UTF-8, no other locale variable and TERM as the
// options say. Killed and reaped
// at the end if still running.
class Child final {
 public:
  Child(const std::vector<std::string>& argv, ChildOptions options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until the program sits in the system call (read, write: it waits for its input or
  // for room in its output); false if it ends or the hang limit passes first.
  bool WaitUntilBlockedIn(long syscall_number);

  // Reads the captured output to its end and reaps the program; the wait status. A program
  // still running after the hang limit is killed.
  int Wait();

  // Closes the test's end of the captured output: the program's writes to it fail from now on.
  void CloseCapturedOutput();

  const std::string& out() const { return out_; }

 private:
  std::chrono::milliseconds hang_limit_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string out_;
  bool reaped_ = false;
  int status_ = 0;
};

// Waits until the process `pid` (not necessarily a child of the test's) sits in one of the
// system calls; false if it is gone or the hang limit passes first.
bool WaitUntilBlockedIn(pid_t pid, std::initializer_list<long> syscall_numbers);

// The write end of a FIFO, opened once a reader has opened it (the program under test); -1
// after the hang limit.
int OpenFifoForWriting(const std::filesystem::path& path);

// Writes all of `bytes` to `fd`; false when the reader has gone.
bool WriteAll(int fd, std::string_view bytes);

// Runs `body` in a forked child (no exec: the test's own code, such as a call of the layer
// under test) and gives back its exit status, or -1 when the child did not exit. The child ends
// with _exit, so it runs no test framework code of its own; an exception out of `body` ends it
// with status 255.
int RunInChild(const std::function<int()>& body);

// Another process that keeps changing what `name` is, as fast as it can, until destroyed: in
// turn a hard link to `target`, nothing, a symbolic link to `target`, nothing, a hard link to
// `other`, nothing. Each change is one rename(2) or unlink(2), so `name` is always one of these.
// `name`, `target` and `other` are absolute; `target` and `other` exist.
class NameSwapper final {
 public:
  NameSwapper(const std::filesystem::path& name, const std::filesystem::path& target,
              const std::filesystem::path& other);
  ~NameSwapper();
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;

 private:
  pid_t pid_ = -1;
};

// The exit status a child gives for a set-up the machine does not allow.
inline constexpr int kNotAllowed = 200;

// The unprivileged user and group, for the cases about permissions.
inline constexpr uid_t kNobody = 65534;

// In a child: becomes the unprivileged user, with no supplementary groups. False when that is
// not allowed.
bool BecomeNobody();

// Whether this build (and so the programs built with it) uses AddressSanitizer, which
// valgrind cannot run and which needs more address space than a low limit leaves.
bool BuiltWithAddressSanitizer();

}  // namespace test_support

#endif  // TEST_SUPPORT_PROCESS_H_
