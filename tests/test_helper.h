#ifndef TESTS_TEST_HELPER_H_
#define TESTS_TEST_HELPER_H_

// Running the built programs as a user does: real processes with real files in temporary
// folders, redirected standard input and output, and a real pseudo-terminal inside tmux.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// The built programs.
std::string FenwoldPath();
std::string MarrishPath();

// The cp866 bytes of the authorship line both programs write second, and the same line as the
// terminal shows it (UTF-8).
extern const std::string kAuthorshipCp866;
extern const std::string kAuthorshipUtf8;

// Console lines as redirected output holds them: each ended by CR LF.
std::string Lines(std::initializer_list<std::string_view> lines);

// The banner of a program ("Lintaro" or "Sedrano"), redirected.
std::string Banner(std::string_view title_word);

// What fenwold writes, redirected, for a run whose step failed: the banner, the echo lines of
// `input` and `output` (as echoed), the step's line and the report line.
std::string FailedRun(std::string_view input, std::string_view output, std::string_view step,
                      std::string_view report);

// The usage text of fenwold and of marrish, redirected.
std::string FenwoldUsage();
std::string MarrishUsage();

// A folder of its own for one test, removed with everything in it at the end.
class TempDir final {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// `size` bytes that cover every byte value but 0x1A, in a fixed pseudo-random order.
std::string SampleBytes(std::size_t size);

// The recoders of the programs, as the expected output: cp866 into windows-1251 and back.
std::string ToWin1251(std::string bytes);
std::string ToCp866(std::string bytes);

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

// Runs `argv` (argv[0] is the program's path) to its end, with standard output and error
// read through pipes. A run still going after a minute is killed, so that a hang fails the
// test instead of stopping the suite.
RunResult RunCommand(const std::vector<std::string>& argv, const RunOptions& options = {});

// A detached tmux session on a socket of its own, 80 columns by 25 rows, no status line, with
// LANG=C.UTF-8, running `command` under sh in `cwd`. The pane keeps the command's last screen
// after it ends, and its exit status can be read. The server is killed at the end.
class Terminal final {
 public:
  Terminal(const std::filesystem::path& cwd, const std::string& command);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // tmux send-keys: each argument a key name (y, Enter, F1, C-c) or literal text.
  void Keys(std::initializer_list<std::string> keys);
  // The visible screen as text, one line per row.
  std::string Screen();
  // The cursor as tmux reports it: "column,row visible", 0-based, visible 1 or 0.
  std::string Cursor();
  // Waits until the screen holds `text`; false after 20 seconds.
  bool WaitForScreen(std::string_view text);
  // Waits until the command has ended and returns its exit status; -1 after 20 seconds.
  int WaitForExit();

 private:
  std::string Tmux(std::vector<std::string> args);

  std::string socket_;
  std::filesystem::path socket_path_;
  std::filesystem::path status_path_;
};

// Waits until the contents of the file end with `suffix`; false after 20 seconds.
bool WaitForFileEnding(const std::filesystem::path& path, std::string_view suffix);

// Quotes `text` for sh.
std::string ShellQuote(std::string_view text);

}  // namespace e2e

#endif  // TESTS_TEST_HELPER_H_
