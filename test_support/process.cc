/*
 * Starts programs in child processes and watches them under a deadline. RunCommand spawns one
 * program, feeds and drains it in a single poll loop and returns after reaping it; Child forks,
 * returns at once and leaves reading and reaping to later calls. Both close the test's copies of
 * the pipes' write ends, since a read sees the end of output only when the last write end has
 * gone. Child's methods share reaped_ and status_, so that a process is reaped once and its id is
 * not used after that.
 */
#include "test_support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno as it stands, so it must come straight after the call that failed.
[[noreturn]] void Throw(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The environment of a run: this process's own, without the locale variables and those that
// tell tmux it runs inside a session, and LANG.
std::vector<std::string> RunEnvironment(const std::string& lang) {
  std::vector<std::string> env;
  for (char** p = environ; *p != nullptr; ++p) {
    const std::string_view entry(*p);
    if (entry.starts_with("LC_") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=") ||
        entry.starts_with("TMUX")) {
      continue;
    }
    env.emplace_back(entry);
  }
  // Added after the filter has dropped any inherited LANG, so the run sees exactly one.
  env.push_back("LANG=" + lang);
  return env;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged; the null at the
// end is what exec needs to find the end of the list.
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
    dup2(from, to);
  } else {
    // dup2 onto the same number does nothing and would leave close-on-exec set, so exec would
    // close the stream; clearing the flags keeps it open.
    fcntl(to, F_SETFD, 0);
  }
}

// Whether the process sits in the system call now: the first field of /proc/PID/syscall.
bool InSystemCall(pid_t pid, std::initializer_list<long> syscall_numbers) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  file >> number;
  // A process that has gone, or whose file may not be read, counts as not in the call. A running
  // one shows the word "running", which equals no number.
  if (!file) return false;
  return std::any_of(syscall_numbers.begin(), syscall_numbers.end(),
                     [&](long wanted) { return number == std::to_string(wanted); });
}

}  // namespace

RunResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options) {
  signal(SIGPIPE, SIG_IGN);
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) Throw("pipe2");
  if (options.stdin_bytes && pipe2(in_pipe, O_CLOEXEC) != 0) Throw("pipe2");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The test ignores SIGPIPE (its own writes to a program that has gone must fail, not end it);
  // the program starts with the disposition a user's shell gives it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  // The signal set above has no effect without this flag.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  if (options.stdin_bytes) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  } else {
    const std::string path =
        options.stdin_path.empty() ? std::string("/dev/null") : options.stdin_path.string();
    posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  const std::string cwd = options.cwd.string();
  // File actions run in the order they were added, so a relative stdin_path is opened from the
  // test's folder, before the change to cwd.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> args = argv;
  std::vector<std::string> env = RunEnvironment(options.lang);
  std::vector<char*> c_args = CStrings(args);
  std::vector<char*> c_env = CStrings(env);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, c_args[0], &actions, &attributes, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  // posix_spawnp returns its error instead of setting errno, so it is copied there for Throw.
  if (spawned != 0) {
    errno = spawned;
    Throw("posix_spawnp " + argv[0]);
  }

  RunResult result;
  std::string_view to_write = options.stdin_bytes ? std::string_view(*options.stdin_bytes) : "";
  int in_fd = in_pipe[1];
  // With nothing to feed, the pipe is closed at once, so the program reads end of file instead of
  // waiting.
  if (in_fd >= 0 && to_write.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0];
  int err_fd = err_pipe[0];
  const auto deadline = Clock::now() + kHangLimit;
  bool killed = false;
  while (out_fd >= 0 || err_fd >= 0) {
    // poll skips negative descriptors, so a stream closed earlier keeps its place in the array and
    // the indexes below stay fixed.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    const int ready = poll(fds, 3, 100);
    if (ready < 0 && errno != EINTR) Throw("poll");
    // The kill does not leave the loop: what is still in the pipes is read until both reach their
    // end. The 100 ms poll timeout makes a silent program reach this check.
    if (!killed && Clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up included: the read then returns 0 and the descriptor
      // is closed.
      if (fds[i].revents == 0) continue;
      char chunk[65536];
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        (i == 0 ? out_fd : err_fd) = -1;
      }
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      const ssize_t put =
          write(in_fd, to_write.data(), std::min<std::size_t>(to_write.size(), 65536));
      if (put > 0) to_write.remove_prefix(static_cast<std::size_t>(put));
      // A program that stops reading its input (it closed it, or it ended) takes no more.
      if (to_write.empty() || (put < 0 && errno != EINTR && errno != EAGAIN)) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  // Still open when the program closed both outputs before taking all its input; closing it lets a
  // program that reads on see the end.
  if (in_fd >= 0) close(in_fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Throw("waitpid");
  }
  // Exit status 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

Child::Child(const std::vector<std::string>& argv, ChildOptions options)
    : hang_limit_(options.hang_limit) {
  signal(SIGPIPE, SIG_IGN);
  int out_pipe[2] = {-1, -1};
  if (options.stdout_fd == kCaptured && pipe2(out_pipe, O_CLOEXEC) != 0) Throw("pipe2");
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) Throw("open /dev/null");
  std::vector<std::string> args = argv;
  std::vector<std::string> env = RunEnvironment("C.UTF-8");
  std::erase_if(env, [](const std::string& entry) { return entry.starts_with("TERM="); });
  if (options.term) env.push_back("TERM=" + *options.term);
  // The argument and environment arrays are built before the fork, so the child allocates no
  // memory for them.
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
    // Status 126 tells a failed change of folder from 127, a failed exec; a program may also exit
    // with either itself.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // SIGPIPE as a user's shell gives it, not ignored as in the test.
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);
    if (options.before_exec) options.before_exec();
    execve(c_args[0], c_args.data(), c_env.data());
    _exit(127);
  }
  close(null_fd);
  // While the test held this write end, Wait would never see the end of the output.
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  // Stays -1 when the output is not captured, and Wait then goes straight to reaping.
  out_fd_ = out_pipe[0];
}

Child::~Child() {
  // Once reaped, the id may belong to another process, so it must not be signalled again.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

bool Child::WaitUntilBlockedIn(long syscall_number) {
  return WaitUntil([&] {
           if (InSystemCall(pid_, {syscall_number})) return true;
           int status = 0;
           // Reaping here uses up the wait status, so it is kept for Wait. The wait stops early,
           // and the reaped_ check below turns that into false.
           if (waitpid(pid_, &status, WNOHANG) == pid_) {
             reaped_ = true;
             status_ = status;
             return true;
           }
           return false;
         }) &&
         !reaped_;
}

bool WaitUntilBlockedIn(pid_t pid, std::initializer_list<long> syscall_numbers) {
  bool gone = false;
  return WaitUntil([&] {
           if (InSystemCall(pid, syscall_numbers)) return true;
           // Signal 0 sends nothing and only tests the id; a process that has ended but is not yet
           // reaped still counts as there.
           gone = kill(pid, 0) != 0;
           return gone;
         }) &&
         !gone;
}

void Child::CloseCapturedOutput() {
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
}

int Child::Wait() {
  const auto deadline = Clock::now() + hang_limit_;
  bool killed = false;
  while (out_fd_ >= 0) {
    pollfd fd = {out_fd_, POLLIN, 0};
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
  // The output can end while the program runs on, so reaping polls under the same deadline. A
  // second Wait skips both loops and returns the stored status.
  while (!reaped_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = status;
      break;
    }
    if (!killed && Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The raw wait status, to be read with WIFEXITED and the like, unlike the decoded
  // RunResult::status.
  return status_;
}

int OpenFifoForWriting(const std::filesystem::path& path) {
  int fd = -1;
  bool failed = false;
  WaitUntil([&] {
    // A blocking open would wait for a reader without limit; O_NONBLOCK makes it fail at once, so
    // that WaitUntil can try again.
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Without a reader the open fails with ENXIO: the program has not opened it yet.
    failed = fd < 0 && errno != ENXIO;
    return fd >= 0 || failed;
  });
  // Clears O_NONBLOCK, so that later writes wait for room instead of failing with EAGAIN.
  if (fd >= 0) fcntl(fd, F_SETFL, 0);
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

int RunInChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    int status = 255;
    try {
      status = body();
    } catch (...) {
    }
    _exit(status);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

NameSwapper::NameSwapper(const std::filesystem::path& name, const std::filesystem::path& target,
                         const std::filesystem::path& other) {
  // All strings are made before the fork, so the child's endless loop makes only system calls.
  const std::string at = name.string();
  const std::string spare = at + ".next";
  const std::string to = target.string();
  const std::string fresh = other.string();
  pid_ = fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ != 0) return;
  for (;;) {
    ::unlink(spare.c_str());
    // Each new link is made under the spare name and renamed into place. The unlink of `at` before
    // the next one matters: rename does nothing when both names are hard links to the same file.
    if (::link(to.c_str(), spare.c_str()) == 0) ::rename(spare.c_str(), at.c_str());
    ::unlink(at.c_str());
    if (::symlink(to.c_str(), spare.c_str()) == 0) ::rename(spare.c_str(), at.c_str());
    ::unlink(at.c_str());
    if (::link(fresh.c_str(), spare.c_str()) == 0) ::rename(spare.c_str(), at.c_str());
    ::unlink(at.c_str());
  }
}

NameSwapper::~NameSwapper() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool BecomeNobody() {
  // The user id goes last, because without root's rights the groups could no longer be changed.
  // Setting the real, effective and saved ids leaves none to switch back to.
  return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
         setresuid(kNobody, kNobody, kNobody) == 0;
}

// GCC defines the macro, while Clang answers through __has_feature. That test sits in an #if of
// its own, since a preprocessor without __has_feature could not parse it.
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

}  // namespace test_support
