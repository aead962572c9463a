/*
 * Starts programs directly or inside a private tmux server, then polls until a state shows from
 * outside: a system call in /proc, a file's size, text on the screen. Child forks with a pipe as
 * the program's output; Wait drains it and then reaps, and since WaitUntilBlockedIn or the
 * destructor may reap instead, they share reaped_ so that it happens once. Pane's program is not
 * the test's child, so its shell leaves the pid, exit status and modes in files under work_, which
 * the accessors wait for. Polling stops at a steady-clock deadline.
 */
#include "tests/faults/fault_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tests/test_helper.h"

extern char** environ;

namespace faults {
namespace {

using Clock = std::chrono::steady_clock;
// Only to catch a hang: every wait here normally ends in milliseconds.
constexpr auto kHangLimit = std::chrono::seconds(60);
constexpr auto kPollPause = std::chrono::milliseconds(10);

[[noreturn]] void Throw(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** p = environ; *p != nullptr; ++p) {
    const std::string_view entry(*p);
    // LC_ALL and the other LC_ variables would override the LANG set below. The TMUX prefix also
    // covers TMUX_PANE, so a test started inside tmux does not pass that session on.
    if (entry.starts_with("LC_") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=") ||
        entry.starts_with("TMUX")) {
      continue;
    }
    env.emplace_back(entry);
  }
  env.emplace_back("LANG=C.UTF-8");
  return env;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged until execve; the
// final null ends the array.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Puts `from` at `to` in the child, or closes `to` for kClosed.
void PlaceInChild(int from, int to, int null_fd) {
  if (from == kDevNull) from = null_fd;
  if (from == kClosed) {
    close(to);
  } else if (from != to) {
    // dup2 leaves close-on-exec off on the copy. With equal descriptors it would do nothing and
    // leave the flag set, so the branch below clears it by hand.
    dup2(from, to);
  } else {
    fcntl(to, F_SETFD, 0);
  }
}

std::atomic<int> pane_count{0};

}  // namespace

Child::Child(const std::vector<std::string>& argv, ChildOptions options)
    : hang_limit_(options.hang_limit) {
  // This holds for the whole test process: a write to a pipe without a reader fails with EPIPE
  // instead of killing the test. An ignored signal stays ignored across execve, so the program
  // inherits this unless before_exec changes it.
  signal(SIGPIPE, SIG_IGN);
  int out_pipe[2] = {-1, -1};
  if (options.stdout_fd == kCaptured && pipe2(out_pipe, O_CLOEXEC) != 0) Throw("pipe2");
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) Throw("open /dev/null");
  // Strings and pointer arrays are built before fork, so the child need not allocate them.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> c_args = CStrings(args);
  std::vector<char*> c_env = CStrings(env);
  const std::string cwd = options.cwd.string();
  const int child_out = options.stdout_fd == kCaptured ? out_pipe[1] : options.stdout_fd;

  pid_ = fork();
  if (pid_ < 0) Throw("fork");
  if (pid_ == 0) {
    // Standard error first, so that the descriptors given for 0 and 1 are not overwritten.
    dup2(null_fd, 2);
    PlaceInChild(options.stdin_fd, 0, null_fd);
    PlaceInChild(child_out, 1, null_fd);
    // _exit skips the exit handlers and stdio buffers copied from the test. Status 126 means the
    // directory could not be entered, 127 that execve failed.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (options.before_exec) options.before_exec();
    execve(c_args[0], c_args.data(), c_env.data());
    _exit(127);
  }
  close(null_fd);
  // While the test held this write end, reading the pipe would never reach its end and Wait would
  // not finish.
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  out_fd_ = out_pipe[0];
}

Child::~Child() {
  // Once reaped, the pid may belong to another process, so it must not be signalled.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

namespace {

// Whether the process sits in the system call now: the first field of /proc/PID/syscall.
bool InSystemCall(pid_t pid, long syscall_number) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  file >> number;
  // Compared as text, because the field reads "running" when the process is not blocked.
  return file && number == std::to_string(syscall_number);
}

}  // namespace

bool Child::WaitUntilBlockedIn(long syscall_number) {
  const auto deadline = Clock::now() + kHangLimit;
  while (Clock::now() < deadline) {
    if (InSystemCall(pid_, syscall_number)) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The status can be collected only once; kept here, it lets a later Wait skip reaping and
      // still return it.
      reaped_ = true;
      status_ = status;
      return false;
    }
    std::this_thread::sleep_for(kPollPause);
  }
  return false;
}

bool WaitUntilBlockedIn(pid_t pid, long syscall_number) {
  const auto deadline = Clock::now() + kHangLimit;
  while (Clock::now() < deadline) {
    if (InSystemCall(pid, syscall_number)) return true;
    if (kill(pid, 0) != 0) return false;
    std::this_thread::sleep_for(kPollPause);
  }
  return false;
}

void Child::CloseCapturedOutput() {
  if (out_fd_ >= 0) close(out_fd_);
  // With -1, Wait goes straight to reaping and the destructor does not close the descriptor twice.
  out_fd_ = -1;
}

// Output is read before reaping, since a program blocked on a full pipe would never exit. A second
// call returns the same status.
int Child::Wait() {
  const auto deadline = Clock::now() + hang_limit_;
  bool killed = false;
  while (out_fd_ >= 0) {
    pollfd fd = {out_fd_, POLLIN, 0};
    // The 100 ms limit lets the deadline be checked even when the program writes nothing.
    const int ready = poll(&fd, 1, 100);
    if (!killed && Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      killed = true;
    }
    if (ready <= 0) continue;
    char chunk[65536];
    const ssize_t got = read(out_fd_, chunk, sizeof chunk);
    if (got > 0) {
      out_.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(out_fd_);
      out_fd_ = -1;
    }
  }
  while (!reaped_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      status_ = status;
      break;
    }
    if (!killed && Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(kPollPause);
  }
  return status_;
}

bool WaitForSize(const std::filesystem::path& path, std::uintmax_t size) {
  const auto deadline = Clock::now() + kHangLimit;
  while (Clock::now() < deadline) {
    std::error_code error;
    const std::uintmax_t now = std::filesystem::file_size(path, error);
    // A file that does not exist yet sets `error` and is simply tried again.
    if (!error && now >= size) return true;
    std::this_thread::sleep_for(kPollPause);
  }
  return false;
}

int OpenFifoForWriting(const std::filesystem::path& path) {
  const auto deadline = Clock::now() + kHangLimit;
  while (Clock::now() < deadline) {
    // A blocking open would wait for a reader with no deadline; with O_NONBLOCK it fails with
    // ENXIO until one exists. Blocking mode is then restored so that writes wait for room.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, 0);
      return fd;
    }
    if (errno != ENXIO) return -1;
    std::this_thread::sleep_for(kPollPause);
  }
  return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part: if 4096 of 10000 bytes go, the next starts at byte 4096 with
    // 5904 left.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// socket_ must be declared before work_, whose name is built from it. In process 4321 the first
// pane gets "faults-4321-0" and a directory of that name plus ".d" beside `cwd`.
Pane::Pane(const std::filesystem::path& cwd, const std::vector<std::string>& argv)
    : socket_("faults-" + std::to_string(getpid()) + "-" + std::to_string(pane_count++)),
      work_(cwd.parent_path() / (socket_ + ".d")) {
  std::filesystem::create_directory(work_);
  const std::string work = e2e::ShellQuote(work_.string());
  std::string program = "exec";
  for (const std::string& arg : argv) {
    program += ' ';
    program += e2e::ShellQuote(arg);
  }
  // The inner shell writes its own id and becomes the program, so that the id is the program's.
  const std::string script = "stty -g > " + work + "/before; sh -c " +
                             e2e::ShellQuote("echo $$ > " + work + "/pid; " + program) +
                             "; echo $? > " + work + "/status.tmp; mv " + work + "/status.tmp " +
                             work + "/status; stty -g > " + work + "/after; exec sleep 86400";
  const std::filesystem::path config = work_ / "tmux.conf";
  // Without the status line, all 25 rows belong to the pane.
  e2e::WriteFile(config, "set -g status off\n");
  const e2e::RunResult started =
      e2e::RunCommand({"tmux",        "-L",           socket_, "-f", config.string(),
                       "new-session", "-d",           "-x",    "80", "-y",
                       "25",          "-s",           "t",     "-c", cwd.string(),
                       "-e",          "LANG=C.UTF-8", "sh",    "-c", script});
  if (started.status != 0) throw std::runtime_error("tmux new-session: " + started.err);
}

Pane::~Pane() {
  e2e::RunCommand({"tmux", "-L", socket_, "kill-server"});
  std::error_code ignored;
  std::filesystem::remove_all(work_, ignored);
}

std::string Pane::Tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-L", socket_});
  const e2e::RunResult result = e2e::RunCommand(args);
  // After the insertion, args[3] is the tmux subcommand, such as "send-keys".
  if (result.status != 0) throw std::runtime_error("tmux " + args[3] + ": " + result.err);
  return result.out;
}

void Pane::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

std::string Pane::Screen() { return Tmux({"capture-pane", "-p", "-t", "t"}); }

std::string Pane::Show(const std::string& format) {
  std::string shown = Tmux({"display-message", "-p", "-t", "t", format});
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

bool Pane::WaitForScreen(std::string_view text) {
  const auto deadline = Clock::now() + kHangLimit;
  while (Clock::now() < deadline) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPollPause * 2);
  }
  return false;
}

namespace {

// The whole of a file written by the pane's shell once it ends with a line end; empty until then.
std::string ReadLine(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  const std::string text = e2e::ReadFile(path);
  // A missing line end means the shell is still writing, so the text is not used yet.
  return text.ends_with('\n') ? text : std::string();
}

std::string WaitForLine(const std::filesystem::path& path) {
  const auto deadline = Clock::now() + kHangLimit;
  while (Clock::now() < deadline) {
    std::string line = ReadLine(path);
    if (!line.empty()) return line;
    std::this_thread::sleep_for(kPollPause);
  }
  return {};
}

}  // namespace

pid_t Pane::ProgramPid() {
  const std::string line = WaitForLine(work_ / "pid");
  // atoi stops at the line end: "4321\n" gives 4321.
  return line.empty() ? -1 : std::atoi(line.c_str());
}

int Pane::WaitForExit() {
  // The shell renames status.tmp to this name after writing it, so the file appears complete.
  const std::string line = WaitForLine(work_ / "status");
  return line.empty() ? -1 : std::atoi(line.c_str());
}

std::string Pane::ModesBefore() { return WaitForLine(work_ / "before"); }
std::string Pane::ModesAfter() { return WaitForLine(work_ / "after"); }

// GCC defines the macro, Clang answers through __has_feature. That test is nested because a
// preprocessor without __has_feature could not parse it in a joint condition.
bool BuiltWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace faults
