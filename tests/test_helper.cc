#include "tests/test_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/recode.h"
#include "io/byte_string.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRunLimit = std::chrono::seconds(60);
constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr auto kPollPause = std::chrono::milliseconds(20);

[[noreturn]] void Throw(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The environment of a run: this process's own, without the locale variables, and LANG.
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
  env.push_back("LANG=" + lang);
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::atomic<int> terminal_count{0};

}  // namespace

std::string FenwoldPath() { return FENWOLD_PATH; }
std::string MarrishPath() { return MARRISH_PATH; }

// "Разработка Korvida: перекодировка текстов из cp866 в windows-1251 и обратно."
const std::string kAuthorshipUtf8 =
    "\xD0\xA0\xD0\xB0\xD0\xB7\xD1\x80\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x82\xD0\xBA\xD0\xB0 Korvida: "
    "\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB5\xD0\xBA\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x80\xD0\xBE\xD0\xB2"
    "\xD0\xBA\xD0\xB0 \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82\xD0\xBE\xD0\xB2 \xD0\xB8\xD0\xB7"
    " cp866 \xD0\xB2 windows-1251 \xD0\xB8 \xD0\xBE\xD0\xB1\xD1\x80\xD0\xB0\xD1\x82\xD0\xBD"
    "\xD0\xBE.";
const std::string kAuthorshipCp866 =
    "\x90\xA0\xA7\xE0\xA0\xA1\xAE\xE2\xAA\xA0 Korvida: "
    "\xAF\xA5\xE0\xA5\xAA\xAE\xA4\xA8\xE0\xAE\xA2\xAA\xA0 \xE2\xA5\xAA\xE1\xE2\xAE\xA2 \xA8\xA7"
    " cp866 \xA2 windows-1251 \xA8 \xAE\xA1\xE0\xA0\xE2\xAD\xAE.";

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string Banner(std::string_view title_word) {
  return Lines({"Korvida - " + std::string(title_word) + " 1.00", kAuthorshipCp866, ""});
}

std::string FailedRun(std::string_view input, std::string_view output, std::string_view step,
                      std::string_view report) {
  return Banner("Lintaro") + Lines({"InFile:  " + std::string(input),
                                    "OutFile: " + std::string(output), "", step, report, ""});
}

std::string FenwoldUsage() {
  return Lines({"Usage: FENWOLD.EXE InFile OutFile", "", "  InFile  - file in cp866 encoding.",
                "  OutFile - file in windows-1251 encoding to be written.", ""});
}

std::string MarrishUsage() {
  return Lines({"Usage: MARRISH.EXE InFile OutFile", "",
                "  InFile  - file in windows-1251 encoding.",
                "  OutFile - file in cp866 encoding to be written.", ""});
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Throw("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string SampleBytes(std::size_t size) {
  // Every byte value but 0x1A once, shuffled, then more of the same mix.
  std::vector<char> values;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != 0x1A) values.push_back(static_cast<char>(byte));
  }
  std::mt19937 random(1251);
  std::string bytes;
  while (bytes.size() < size) {
    std::shuffle(values.begin(), values.end(), random);
    bytes.append(values.begin(), values.end());
  }
  bytes.resize(size);
  return bytes;
}

namespace {

std::string Recoded(std::string bytes, void (*recoder)(io::ByteString&)) {
  io::ByteString buffer(bytes);
  recoder(buffer);
  return std::string(buffer.view());
}

}  // namespace

std::string ToWin1251(std::string bytes) {
  return Recoded(std::move(bytes), &common::RecodeToWin1251);
}

std::string ToCp866(std::string bytes) { return Recoded(std::move(bytes), &common::RecodeToCp866); }

RunResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options) {
  signal(SIGPIPE, SIG_IGN);
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) Throw("pipe2");
  if (options.stdin_bytes && pipe2(in_pipe, O_CLOEXEC) != 0) Throw("pipe2");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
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
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> args = argv;
  std::vector<std::string> env = RunEnvironment(options.lang);
  std::vector<char*> c_args = CStrings(args);
  std::vector<char*> c_env = CStrings(env);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, c_args[0], &actions, nullptr, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  if (spawned != 0) {
    errno = spawned;
    Throw("posix_spawnp " + argv[0]);
  }

  RunResult result;
  std::string_view to_write = options.stdin_bytes ? std::string_view(*options.stdin_bytes) : "";
  int in_fd = in_pipe[1];
  if (in_fd >= 0 && to_write.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0];
  int err_fd = err_pipe[0];
  const auto deadline = Clock::now() + kRunLimit;
  bool killed = false;
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    const int ready = poll(fds, 3, 100);
    if (ready < 0 && errno != EINTR) Throw("poll");
    if (!killed && Clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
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
  if (in_fd >= 0) close(in_fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Throw("waitpid");
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

Terminal::Terminal(const std::filesystem::path& cwd, const std::string& command)
    : socket_("e2e-" + std::to_string(getpid()) + "-" + std::to_string(terminal_count++)),
      status_path_(cwd.parent_path() / (socket_ + ".status")) {
  // The options come from a file read when the server starts, so that the pane has its 25 rows
  // before the command runs. After the command the shell records its status and stays, so
  // that the pane keeps the command's last screen as it was.
  const std::filesystem::path config = cwd.parent_path() / (socket_ + ".conf");
  WriteFile(config, "set -g status off\n");
  const std::string shell = "sh -c " + ShellQuote(command) + "; echo $? > " +
                            ShellQuote(status_path_.string()) + "; exec sleep 600";
  const RunResult started =
      RunCommand({"tmux",        "-L",           socket_, "-f", config.string(),
                  "new-session", "-d",           "-x",    "80", "-y",
                  "25",          "-s",           "t",     "-c", cwd.string(),
                  "-e",          "LANG=C.UTF-8", "sh",    "-c", shell});
  std::filesystem::remove(config);
  if (started.status != 0) {
    throw std::runtime_error("tmux new-session: " + started.err);
  }
  std::string socket_path = Tmux({"display", "-p", "#{socket_path}"});
  if (socket_path.ends_with('\n')) socket_path.pop_back();
  socket_path_ = socket_path;
}

Terminal::~Terminal() {
  RunCommand({"tmux", "-L", socket_, "kill-server"});
  // The server leaves its socket behind.
  std::error_code ignored;
  if (!socket_path_.empty()) std::filesystem::remove(socket_path_, ignored);
  std::filesystem::remove(status_path_, ignored);
}

std::string Terminal::Tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-L", socket_});
  const RunResult result = RunCommand(args);
  if (result.status != 0) throw std::runtime_error("tmux " + args[3] + ": " + result.err);
  return result.out;
}

void Terminal::Keys(std::initializer_list<std::string> keys) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys);
  Tmux(args);
}

std::string Terminal::Screen() { return Tmux({"capture-pane", "-p", "-t", "t"}); }

std::string Terminal::Cursor() {
  std::string cursor = Tmux({"display", "-p", "-t", "t", "#{cursor_x},#{cursor_y} #{cursor_flag}"});
  if (cursor.ends_with('\n')) cursor.pop_back();
  return cursor;
}

bool Terminal::WaitForScreen(std::string_view text) {
  const auto deadline = Clock::now() + kWaitLimit;
  while (Clock::now() < deadline) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPollPause);
  }
  return false;
}

int Terminal::WaitForExit() {
  const auto deadline = Clock::now() + kWaitLimit;
  while (Clock::now() < deadline) {
    std::error_code error;
    if (std::filesystem::exists(status_path_, error)) {
      const std::string status = ReadFile(status_path_);
      if (status.ends_with('\n')) return std::atoi(status.c_str());
    }
    std::this_thread::sleep_for(kPollPause);
  }
  return -1;
}

bool WaitForFileEnding(const std::filesystem::path& path, std::string_view suffix) {
  const auto deadline = Clock::now() + kWaitLimit;
  while (Clock::now() < deadline) {
    std::error_code error;
    if (std::filesystem::exists(path, error) && ReadFile(path).ends_with(suffix)) return true;
    std::this_thread::sleep_for(kPollPause);
  }
  return false;
}

}  // namespace e2e
