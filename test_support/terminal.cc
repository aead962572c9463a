#include "test_support/terminal.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "test_support/process.h"
#include "test_support/quote.h"
#include "test_support/wait.h"

namespace test_support {
namespace {

std::atomic<int> terminal_count{0};

// The whole of a file written by the pane's shell once it ends with a line end; empty until then.
std::string ReadLine(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  const std::string text = ReadFile(path);
  return text.ends_with('\n') ? text : std::string();
}

std::string WaitForLine(const std::filesystem::path& path) {
  std::string line;
  WaitUntil([&] {
    line = ReadLine(path);
    return !line.empty();
  });
  return line;
}

}  // namespace

Terminal::Terminal(const std::filesystem::path& cwd, const std::string& command,
                   const TerminalOptions& options)
    : socket_("test-" + std::to_string(getpid()) + "-" + std::to_string(terminal_count++)) {
  const std::string work = ShellQuote(work_.path().string());
  // The inner shell writes its own id and runs the command, so that the id is the program's
  // once the command execs it. The status is written under another name and moved, so that it
  // is never read half written. The shell then stays, so that the pane keeps its last screen.
  std::string script = options.errors_off_screen ? "exec 2> " + work + "/errors; " : "";
  script += "stty -g > " + work + "/before; sh -c " +
            ShellQuote("echo $$ > " + work + "/pid; " + command) + "; echo $? > " + work +
            "/status.tmp; mv " + work + "/status.tmp " + work + "/status; stty -g > " + work +
            "/after; ";
  if (!options.end_mark.empty()) script += "printf %s " + ShellQuote(options.end_mark) + "; ";
  script += "exec sleep 86400";
  // The options come from a file read when the server starts, so that the pane has its size
  // before the command runs.
  const std::filesystem::path config = work_ / "tmux.conf";
  std::string settings = "set -g status off\n";
  if (!options.terminal_type.empty()) {
    settings += "set -g default-terminal " + options.terminal_type + "\n";
  }
  WriteFile(config, settings);
  // The script is a file, since tmux takes no long command line.
  const std::filesystem::path run = work_ / "run.sh";
  WriteFile(run, script + "\n");
  const RunResult started =
      RunCommand({"tmux", "-L", socket_, "-f", config.string(), "new-session", "-d", "-x",
                  std::to_string(options.columns), "-y", std::to_string(options.rows), "-s", "t",
                  "-c", cwd.string(), "-e", "LANG=C.UTF-8", "sh", run.string()});
  if (started.status != 0) throw std::runtime_error("tmux new-session: " + started.err);
  std::string socket_path = Tmux({"display", "-p", "#{socket_path}"});
  if (socket_path.ends_with('\n')) socket_path.pop_back();
  socket_path_ = socket_path;
}

Terminal::~Terminal() {
  RunCommand({"tmux", "-L", socket_, "kill-server"});
  // The server leaves its socket behind.
  std::error_code ignored;
  if (!socket_path_.empty()) std::filesystem::remove(socket_path_, ignored);
}

std::string Terminal::Tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-L", socket_});
  const RunResult result = RunCommand(args);
  if (result.status != 0) throw std::runtime_error("tmux " + args[3] + ": " + result.err);
  return result.out;
}

void Terminal::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

bool Terminal::KeysUntil(const std::vector<std::string>& keys, const std::function<bool()>& done) {
  Keys(keys);
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!WaitUntil(done, std::chrono::milliseconds(500))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Keys({keys.back()});
  }
  return true;
}

void Terminal::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string Terminal::Screen() { return Tmux({"capture-pane", "-p", "-t", "t"}); }

std::vector<std::string> Terminal::ScreenRows() {
  std::vector<std::string> rows;
  std::istringstream lines(Screen());
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  rows.resize(25);
  return rows;
}

std::string Terminal::ScreenWithAttributes() {
  return Tmux({"capture-pane", "-p", "-e", "-t", "t"});
}

std::string Terminal::Show(const std::string& format) {
  std::string shown = Tmux({"display-message", "-p", "-t", "t", format});
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

bool Terminal::WaitForScreen(std::string_view text) {
  return WaitUntil([&] { return Screen().find(text) != std::string::npos; });
}

pid_t Terminal::ProgramPid() {
  const std::string line = WaitForLine(work_ / "pid");
  return line.empty() ? -1 : std::atoi(line.c_str());
}

int Terminal::WaitForExit() {
  const std::string line = WaitForLine(work_ / "status");
  return line.empty() ? -1 : std::atoi(line.c_str());
}

bool Terminal::Ended() { return !ReadLine(work_ / "status").empty(); }

std::string Terminal::ModesBefore() { return WaitForLine(work_ / "before"); }
std::string Terminal::ModesAfter() { return WaitForLine(work_ / "after"); }

}  // namespace test_support
