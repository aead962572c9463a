#ifndef TEST_SUPPORT_TERMINAL_H_
#define TEST_SUPPORT_TERMINAL_H_

// A real pseudo-terminal for a program: a detached tmux session on a server of its own, 80
// columns by 25 rows unless told otherwise, no status line, LANG=C.UTF-8, whose screen is
// read back, on which keys are typed and which can be resized.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/files.h"

namespace test_support {

// What a terminal may do beyond its defaults.
struct TerminalOptions {
  // The pane's size from the start.
  int columns = 80;
  int rows = 25;
  // TERM inside the pane (tmux's default-terminal); empty: tmux's own.
  std::string terminal_type{};
  // The pane's shell sends its standard error (its notes on how the command died, such as
  // "Terminated", and the command's own) to a file instead of the screen.
  bool errors_off_screen = false;
  // Printed at the cursor once the command has ended and its records are written, so that the
  // screen shows where the command left the cursor; empty: nothing.
  std::string end_mark{};
};

class Terminal final {
 public:
  // Runs the sh command `command` in `cwd`. The shell around it saves the terminal's modes
  // (stty -g) before and after it, and records its process id (the program's, when the
  // command ends in exec) and its exit status (128 + the signal for one that died by it). The
  // pane keeps the command's last screen after it ends. The server goes at the end.
  Terminal(const std::filesystem::path& cwd, const std::string& command,
           const TerminalOptions& options = {});
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // tmux send-keys: each argument a key name (y, Enter, F1, C-c) or literal text.
  void Keys(const std::vector<std::string>& keys);
  // Types `keys`, and types their last key again each time a moment passes without `done`
  // holding: a key typed just before the program starts listening (and throws away what was
  // typed ahead) is not lost. False when `done` still fails after the hang limit.
  // REQUIRES: `keys` is not empty.
  bool KeysUntil(const std::vector<std::string>& keys, const std::function<bool()>& done);
  // tmux resize-window: the terminal becomes `columns` by `rows`, and the program gets its
  // SIGWINCH.
  void Resize(int columns, int rows);
  // The visible screen as text, one line per row.
  std::string Screen();
  // The 25 rows of the screen as tmux shows them (without trailing blanks).
  std::vector<std::string> ScreenRows();
  // The visible screen with each cell's colours and attributes as SGR sequences.
  std::string ScreenWithAttributes();
  // tmux display-message of `format`, such as "#{cursor_flag}" or "#{pane_tty}".
  std::string Show(const std::string& format);
  // Waits until the screen holds `text`; false after the hang limit.
  bool WaitForScreen(std::string_view text);
  // The command's process id once it has started; -1 after the hang limit.
  pid_t ProgramPid();
  // The command's exit status once it has ended; -1 after the hang limit.
  int WaitForExit();
  // Whether the command has ended (its exit status is recorded), without waiting.
  bool Ended();
  // The terminal's modes before the command started and after it ended.
  std::string ModesBefore();
  std::string ModesAfter();

 private:
  std::string Tmux(std::vector<std::string> args);

  std::string socket_;
  std::filesystem::path socket_path_;
  TempDir work_;  // the shell's records and tmux's configuration
};

}  // namespace test_support

#endif  // TEST_SUPPORT_TERMINAL_H_
