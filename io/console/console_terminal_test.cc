// The console layer as a program meets it: the driver (console_probe) runs with its standard
// input and output on files and pipes, and on a real pseudo-terminal inside tmux, whose screen,
// cursor and modes are read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "io/console/screen_model.h"
#include "io/host/posix/text_posix.h"
#include "test_support/files.h"
#include "test_support/process.h"
#include "test_support/quote.h"
#include "test_support/terminal.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ReadFile;
using test_support::ShellQuote;
using test_support::ShellWords;
using test_support::TempDir;

// The words that start the probe: in a cross build, the emulator that runs the target's
// programs comes first (CONSOLE_PROBE_EMULATOR, its words separated by blanks; empty in a
// native build).
std::vector<std::string> ProbeWords() {
  std::vector<std::string> words;
  std::istringstream emulator(CONSOLE_PROBE_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  words.push_back(CONSOLE_PROBE);
  return words;
}

// The probe and its steps as words of a sh command line.
std::string ProbeCommand(std::initializer_list<std::string> steps) {
  return ShellWords(ProbeWords()) + " " + ShellWords(steps);
}

// The exit status of the sh command `command`.
int RunShell(const std::string& command) {
  return test_support::RunCommand({"sh", "-c", command}).status;
}

// The probe run by sh with redirections; returns its exit status.
int RunProbe(const std::string& redirections, std::initializer_list<std::string> steps) {
  return RunShell("exec " + ProbeCommand(steps) + " " + redirections);
}

// ---------------------------------------------------------------------------------------------
// Redirected output and input.

class RedirectedConsoleTest : public ::testing::Test {
 protected:
  fs::path File(const std::string& name) const { return dir_.path() / name; }
  // Redirections that send the output to "out" and read the input from "in".
  std::string ToOut() const { return "> " + ShellQuote(File("out").string()); }
  std::string FromIn(const std::string& input) const {
    test_support::WriteFile(File("in"), input);
    return "< " + ShellQuote(File("in").string());
  }

  TempDir dir_;
};

TEST_F(RedirectedConsoleTest, EveryLineEndsInCrLfAndOtherBytesPassUnchanged) {
  ASSERT_EQ(RunProbe(ToOut() + " < /dev/null",
                     {"line:first", "line:", "text:a\\nb\\rc", "line:\\x0b\\x0c\\x98\\x00\\x1b|",
                      "text:tab\\t", "text:x"}),
            0);
  EXPECT_EQ(ReadFile(File("out")),
            std::string("first\r\n\r\na\r\nb\r\nc\v\f\x98\0\x1b|\r\ntab\tx", 29));
}

TEST_F(RedirectedConsoleTest, LineFitRule) {
  const std::string hundred(100, 'h');
  const std::string prompt(33, 'p');
  const std::string forty(39, 'f');
  const std::string fifty(50, 'F');
  ASSERT_EQ(RunProbe(ToOut() + " < /dev/null",
                     {"line:" + hundred,                 // one line of 100 at column 1
                      "text:" + prompt + " ", "line:Y",  // the answer after the prompt
                      "text:" + forty, "text:" + fifty,  // 50 at column 40: a line end first
                      "text:\\t", "text:" + std::string(64, 't'),  // 64 at column 57: too long
                      "text:" + std::string(41, 'e')}),  // 41 more would end at 146: new line
            0);
  EXPECT_EQ(ReadFile(File("out")), hundred + "\r\n" + prompt + " Y\r\n" + forty + "\r\n" + fifty +
                                       "\t\r\n" + std::string(64, 't') + "\r\n" +
                                       std::string(41, 'e'));
}

TEST_F(RedirectedConsoleTest, RedirectedInputGivesOneByteAPollAndEndsTheRunAtItsEnd) {
  ASSERT_EQ(RunProbe(ToOut() + " " + FromIn("y\r\n"),
                     {"poll", "poll", "poll", "line:before the end", "poll", "line:after"}),
            0);
  EXPECT_EQ(ReadFile(File("out")), "key 79\r\nkey 0D\r\nkey 0A\r\nbefore the end\r\n");
}

TEST_F(RedirectedConsoleTest, EmptyInputEndsTheRunAtTheFirstPoll) {
  ASSERT_EQ(RunProbe(ToOut() + " " + FromIn(""), {"poll", "line:after"}), 0);
  EXPECT_EQ(ReadFile(File("out")), "");
}

TEST_F(RedirectedConsoleTest, EveryByteValueIsAKey) {
  std::string input;
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) {
    input += static_cast<char>(byte);
    char line[16];
    std::snprintf(line, sizeof line, "key %02X\r\n", byte);
    expected += line;
  }
  ASSERT_EQ(RunProbe(ToOut() + " " + FromIn(input), {"keys:256", "poll"}), 0);
  EXPECT_EQ(ReadFile(File("out")), expected);
}

TEST_F(RedirectedConsoleTest, AReadErrorIsTheEndOfInputNeverAKey) {
  // Reading a directory fails (EISDIR).
  ASSERT_EQ(RunProbe(ToOut() + " < /", {"line:start", "poll", "line:after"}), 0);
  EXPECT_EQ(ReadFile(File("out")), "start\r\n");
}

TEST_F(RedirectedConsoleTest, LocaleTextArrivesAsCp866) {
  const std::string command = "LANG=C.UTF-8 LC_ALL= LC_CTYPE= " +
                              ProbeCommand({"locale:\xd0\xa8\xd0\xb0\xd0\xb3 \xc3\xa9.txt",
                                            "locale:bad \xff byte", "locale:cut \xd0"}) +
                              " < /dev/null " + ToOut();
  ASSERT_EQ(RunShell(command), 0);
  EXPECT_EQ(ReadFile(File("out")), "\x98\xa0\xa3 ?.txt\r\nbad ? byte\r\ncut ?\r\n");
}

TEST_F(RedirectedConsoleTest, AReaderThatGoesAwayDoesNotEndTheRun) {
  RunShell("(" + ProbeCommand({"fill:20000"}) + " < /dev/null; echo $? > " +
           ShellQuote(File("status").string()) + ") | head -c 10 > /dev/null");
  EXPECT_EQ(ReadFile(File("status")), "0\n");
}

// A prompt written to a pipe is there before the program waits for its answer.
TEST_F(RedirectedConsoleTest, PromptReachesAPipeBeforeTheWait) {
  int to_probe[2];
  int from_probe[2];
  ASSERT_EQ(pipe2(to_probe, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_probe, O_CLOEXEC), 0);
  std::vector<std::string> argv = ProbeWords();
  argv.insert(argv.end(), {"text:Replace? ", "poll", "line:done"});
  test_support::Child probe(argv, {.stdin_fd = to_probe[0], .stdout_fd = from_probe[1]});
  close(to_probe[0]);
  close(from_probe[1]);

  std::string seen;
  char chunk[64];
  while (seen.size() < 9) {
    const ssize_t got = read(from_probe[0], chunk, sizeof chunk);
    if (got <= 0) break;
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(seen, "Replace? ");  // the probe is now waiting for its byte
  ASSERT_EQ(write(to_probe[1], "n", 1), 1);
  close(to_probe[1]);
  for (ssize_t got = 0; (got = read(from_probe[0], chunk, sizeof chunk)) > 0;) {
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  close(from_probe[0]);
  const int status = probe.Wait();
  EXPECT_EQ(seen, "Replace? key 6E\r\ndone\r\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RedirectedConsoleTest, NoExitPauseWithoutTheTerminal) {
  EXPECT_EQ(RunProbe(ToOut() + " < /dev/null", {"line:x", "fail"}), 255);
  EXPECT_EQ(ReadFile(File("out")), "x\r\nfailed\r\n");
}

// A bare pseudo-terminal held by the test, which plays the terminal: it reads what the program
// writes and types (or answers) on its master side.
class PseudoTerminal final {
 public:
  PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
    // The program must not hold the master side: its close is the terminal's end.
    if (master_ >= 0 && fcntl(master_, F_SETFD, FD_CLOEXEC) == 0 && grantpt(master_) == 0 &&
        unlockpt(master_) == 0) {
      slave_ = ptsname(master_);
    }
  }
  ~PseudoTerminal() { Close(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return !slave_.empty(); }
  const std::string& slave() const { return slave_; }
  int master() const { return master_; }
  // What the program wrote, read up to the first time `until` shows; as the terminal, answers
  // a cursor query with `cursor_report` when one is given.
  std::string ReadUntil(const std::string& until, const std::string& cursor_report = "") {
    std::string seen;
    bool answered = false;
    char chunk[256];
    while (seen.find(until) == std::string::npos) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 5000) <= 0) break;
      const ssize_t got = read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      seen.append(chunk, static_cast<std::size_t>(got));
      if (!cursor_report.empty() && !answered && seen.find("\x1b[6n") != std::string::npos) {
        Type(cursor_report);
        answered = true;
      }
    }
    return seen;
  }
  void Type(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "could not type on the pseudo-terminal";
    }
  }
  void Close() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_;
  std::string slave_;
};

// Starts the probe with standard input on the terminal `input` and standard output on
// `output`, neither of them its controlling terminal (so the end of one sends no SIGHUP), with
// TERM as `term` says (none: unset). A probe still running after 5 s is taken for hung.
std::unique_ptr<test_support::Child> StartProbe(const std::string& input, const std::string& output,
                                                std::initializer_list<std::string> steps,
                                                std::optional<std::string> term = "xterm") {
  const int in = open(input.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int out = open(output.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::vector<std::string> argv = ProbeWords();
  argv.insert(argv.end(), steps);
  auto probe = std::make_unique<test_support::Child>(
      argv, test_support::ChildOptions{
                .stdin_fd = in, .stdout_fd = out, .hang_limit = 5s, .term = std::move(term)});
  close(in);
  close(out);
  return probe;
}

// The exit status of a probe that ended of itself; -1 when it was killed as hung.
int ExitStatus(test_support::Child& probe) {
  const int status = probe.Wait();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A terminal that goes away while the program waits for a key ends the wait as the end of
// input does, instead of leaving the program polling a dead terminal.
TEST(PseudoTerminalTest, AHungUpTerminalEndsTheWaitForAKey) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const auto probe =
      StartProbe(terminal.slave(), terminal.slave(), {"text:Replace? ", "answer", "line:no"});
  const std::string seen = terminal.ReadUntil("Replace? ", "\x1b[3;7R");
  // The prompt went where the terminal said its cursor was.
  EXPECT_NE(seen.find("\x1b[3;7HReplace? "), std::string::npos) << seen;
  terminal.Close();
  EXPECT_EQ(ExitStatus(*probe), 0) << "the probe went on waiting on a terminal that had gone";
}

// The keyboard on one terminal and the screen on another: the cursor query is answered on the
// screen's terminal, the keys still come from the keyboard's, and the question is shown on the
// keyboard's terminal as well.
TEST(PseudoTerminalTest, KeyboardAndScreenOnDifferentTerminals) {
  PseudoTerminal keyboard;
  PseudoTerminal screen;
  ASSERT_TRUE(keyboard.ok() && screen.ok());
  const auto probe = StartProbe(keyboard.slave(), screen.slave(), {"text:Replace? ", "answer"});
  const std::string seen = screen.ReadUntil("Replace? ", "\x1b[4;2R");
  EXPECT_NE(seen.find("\x1b[4;2HReplace? "), std::string::npos) << seen;
  // The question is shown on the keyboard's terminal too, as a line of text, with what
  // follows it on its line.
  // (The screen's line from its column 1: the blank before it is the screen's.)
  EXPECT_EQ(keyboard.ReadUntil("Replace? "), " Replace? ");
  keyboard.Type("y");
  EXPECT_NE(screen.ReadUntil("answer").find("key 79"), std::string::npos);
  EXPECT_EQ(keyboard.ReadUntil("\n"), "key 79\r\r\n");
  EXPECT_EQ(ExitStatus(*probe), 0);
}

// A terminal that declares it cannot address its cursor (TERM dumb, empty or unset) gets the
// text as plain lines: no sequence and no cursor query, an ESC in the text shown as its glyph,
// and the keys still taken one by one.
TEST(PseudoTerminalTest, ATerminalThatCannotAddressItsCursorGetsPlainLines) {
  const std::optional<std::string> terms[] = {"dumb", "", std::nullopt};
  for (const std::optional<std::string>& term : terms) {
    SCOPED_TRACE(term ? "TERM=" + *term : "TERM unset");
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    const std::unique_ptr<test_support::Child> probe =
        StartProbe(terminal.slave(), terminal.slave(),
                   {"line:\\x1b[31mred", "text:Replace? ", "answer"}, term);
    std::string seen = terminal.ReadUntil("Replace? ");
    terminal.Type("y");
    seen += terminal.ReadUntil("answer");
    EXPECT_EQ(ExitStatus(*probe), 0);
    EXPECT_EQ(seen.find('\x1b'), std::string::npos) << seen;
    // The ESC as its glyph (before "[31mred"); the line end as the terminal's output
    // processing makes it of CR LF.
    EXPECT_NE(seen.find("[31mred\r\r\nReplace? key 79\r\r\nanswer"), std::string::npos) << seen;
  }
}

// Sets the size that the terminal reports (TIOCSWINSZ on its master side).
void SetSize(const PseudoTerminal& terminal, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ASSERT_EQ(ioctl(terminal.master(), TIOCSWINSZ, &size), 0);
}

// A terminal of fewer than 3 rows has no room for a window above its bottom row: it gets the
// text as plain lines, as a terminal that cannot address its cursor does. The only sequence is
// the cursor query (answered as a terminal of that size would).
TEST(PseudoTerminalTest, ATerminalOfFewerThanThreeRowsGetsPlainLines) {
  for (const int rows : {1, 2}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    SetSize(terminal, 80, rows);
    const std::unique_ptr<test_support::Child> probe =
        StartProbe(terminal.slave(), terminal.slave(), {"line:banner", "text:Replace? ", "answer"});
    std::string seen = terminal.ReadUntil("Replace? ", "\x1b[" + std::to_string(rows) + ";1R");
    terminal.Type("y");
    seen += terminal.ReadUntil("answer");
    EXPECT_EQ(ExitStatus(*probe), 0);
    const std::size_t query = seen.find("\x1b[6n");
    ASSERT_NE(query, std::string::npos) << seen;
    seen.erase(query, 4);
    EXPECT_EQ(seen.find('\x1b'), std::string::npos) << seen;
    EXPECT_NE(seen.find("banner\r\r\nReplace? key 79\r\r\nanswer"), std::string::npos) << seen;
  }
}

// The rows and columns of every cursor position (CSI row ; column H) in `bytes`, and the last
// row of every scroll region (CSI top ; bottom r).
struct Placed {
  std::vector<std::pair<int, int>> cursor;
  std::vector<int> region_bottom;
};
Placed PlacesIn(const std::string& bytes) {
  Placed placed;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    int numbers[2] = {0, 0};
    int index = 0;
    std::size_t i = at + 2;
    for (; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c >= '0' && c <= '9') {
        numbers[index] = numbers[index] * 10 + (c - '0');
      } else if (c == ';' && index == 0) {
        index = 1;
      } else {
        break;
      }
    }
    if (i == bytes.size() || index != 1) continue;
    if (bytes[i] == 'H') placed.cursor.emplace_back(numbers[0], numbers[1]);
    if (bytes[i] == 'r') placed.region_bottom.push_back(numbers[1]);
  }
  return placed;
}

// A terminal that reports no size (0 by 0) is taken for 80 by 25; a cursor it reports below
// that, or a report of row and column 0, puts the output on the window's rows and columns all
// the same: every row placed is inside the scroll region of rows 1 to 24, every column inside
// the 80.
TEST(PseudoTerminalTest, ATerminalOfNoSizeKeepsTheOutputInsideTheWindow) {
  for (const std::string report : {"\x1b[40;100R", "\x1b[0;0R"}) {
    SCOPED_TRACE(report.substr(1));
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    SetSize(terminal, 0, 0);
    const std::unique_ptr<test_support::Child> probe =
        StartProbe(terminal.slave(), terminal.slave(),
                   {"fill:30", "line:" + std::string(100, 'x'), "line:end"});
    const std::string seen = terminal.ReadUntil("end", report);
    EXPECT_EQ(ExitStatus(*probe), 0);
    const Placed placed = PlacesIn(seen);
    ASSERT_FALSE(placed.cursor.empty()) << seen;
    for (const auto& [row, column] : placed.cursor) {
      EXPECT_GE(row, 1);
      EXPECT_LE(row, 24) << seen;
      EXPECT_GE(column, 1);
      EXPECT_LE(column, 80) << seen;
    }
    // The window's region, then the whole screen's at the end.
    ASSERT_FALSE(placed.region_bottom.empty()) << seen;
    EXPECT_EQ(placed.region_bottom.front(), 24);
  }
}

// ---------------------------------------------------------------------------------------------
// A real terminal: tmux, 80 by 25, each test on a server of its own.

// The probe on a terminal of its own (test_support::Terminal, TERM=screen). Before the probe,
// `prepare` runs in the pane to set the screen up; the probe runs with its standard input and
// output redirected by `probe_redirections` and the locale `locale`. The shell's notes on how
// the probe died stay off the screen, and once the probe has ended the shell prints the mark
// "$>" where the probe left the cursor. The probe's files are in dir().
class Tmux final {
 public:
  Tmux(const std::string& prepare, std::initializer_list<std::string> steps,
       const std::string& probe_redirections = "", const std::string& locale = "C.UTF-8")
      : terminal_(dir_.path(),
                  (prepare.empty() ? "" : prepare + "\n") + "exec env LANG=" + locale +
                      " LC_ALL= LC_CTYPE= " + ProbeCommand(steps) + " " + probe_redirections,
                  {.terminal_type = "screen", .errors_off_screen = true, .end_mark = "$>"}) {}

  const fs::path& dir() const { return dir_.path(); }

  std::vector<std::string> Screen() { return terminal_.ScreenRows(); }
  std::string ScreenWithAttributes() { return terminal_.ScreenWithAttributes(); }
  // tmux's view of the pane: "#{cursor_x}" and the like.
  std::string Display(const std::string& format) { return terminal_.Show(format); }
  // The cursor as "row column visible", 1-based.
  std::string Cursor() {
    std::istringstream in(Display("#{cursor_y} #{cursor_x} #{cursor_flag}"));
    int y = 0, x = 0, visible = 0;
    in >> y >> x >> visible;
    return std::to_string(y + 1) + " " + std::to_string(x + 1) + " " + std::to_string(visible);
  }
  void SendKeys(const std::vector<std::string>& keys) { terminal_.Keys(keys); }
  bool KeysUntil(const std::vector<std::string>& keys, const std::function<bool()>& done) {
    return terminal_.KeysUntil(keys, done);
  }
  bool WaitForScreen(const std::string& text) { return terminal_.WaitForScreen(text); }
  // The probe's exit status once it has ended (-1 when it did not end in time).
  int WaitForEnd() { return terminal_.WaitForExit(); }
  bool Ended() { return terminal_.Ended(); }
  bool WaitForMark() { return WaitForScreen("$>"); }
  pid_t ProbePid() { return terminal_.ProgramPid(); }
  std::string ModesBefore() { return terminal_.ModesBefore(); }
  std::string ModesAfter() { return terminal_.ModesAfter(); }

 private:
  TempDir dir_;
  test_support::Terminal terminal_;
};

class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  }
};

// Prints "line 1" to "line N" on the first N rows, leaving the cursor on row N + 1.
std::string NumberedLines(int count) {
  return "i=1; while [ $i -le " + std::to_string(count) + " ]; do echo line $i; i=$((i+1)); done";
}

// Glyphs as UTF-8, for the screen that tmux shows.
TEST_F(TerminalConsoleTest, EveryByteShowsItsGlyph) {
  std::string controls;
  for (int byte = 1; byte < 0x20; ++byte) {
    if (byte == 7 || (byte >= 9 && byte <= 13) || byte >= 28) continue;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    controls += escaped;
  }
  std::vector<std::string> upper(4);
  for (int byte = 0x80; byte < 0x100; ++byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    upper[static_cast<std::size_t>((byte - 0x80) / 32)] += escaped;
  }
  Tmux tmux("", {"line:" + controls + "\\x7f|\\x00|", "line:" + upper[0], "line:" + upper[1],
                 "line:" + upper[2], "line:" + upper[3], "line:\\x20!Az~"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0], "☺☻♥♦♣♠◘♫☼►◄↕‼¶§▬↨↑↓→←⌂| |");
  EXPECT_EQ(screen[1], "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
  EXPECT_EQ(screen[2], "абвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐");
  EXPECT_EQ(screen[3], "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀");
  EXPECT_EQ(screen[4], "рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00a0");
  EXPECT_EQ(screen[5], " !Az~");
}

TEST_F(TerminalConsoleTest, GlyphsTheLocaleCannotShowAreQuestionMarks) {
  Tmux tmux("", {"line:\\x01\\x98A|"}, "", "C");  // the C locale shows ASCII only
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  EXPECT_EQ(tmux.Screen()[0], "??A|");
}

TEST_F(TerminalConsoleTest, WrapsAtColumn80AndAFullRowTakesOneRow) {
  const std::string hundred = std::string(80, 'a') + std::string(20, 'b');
  Tmux tmux("", {"line:" + hundred, "line:" + std::string(80, 'c'), "line:next",
                 "text:" + std::string(40, 'd'), "text:" + std::string(50, 'e')});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0], std::string(80, 'a'));
  EXPECT_EQ(screen[1], std::string(20, 'b'));
  EXPECT_EQ(screen[2], std::string(80, 'c'));
  EXPECT_EQ(screen[3], "next");  // no empty row after the full row
  EXPECT_EQ(screen[4], std::string(40, 'd'));
  EXPECT_EQ(screen[5], std::string(50, 'e') + "$>");  // a line end came first
}

// Bytes of the console device reach the terminal around the screen model: they start where
// the layer's cursor is (the row after a line), and the next line goes on below them, on a row
// of its own, never over them.
TEST_F(TerminalConsoleTest, TheConsoleDevicesBytesAreNeitherJoinedNorOverwritten) {
  Tmux tmux("", {"line:first", "cons:abc\\r\\nde", "line:next", "cons:gh\\r\\n", "line:last"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + 6),
            (std::vector<std::string>{"first", "abc", "de", "next", "gh", "last"}));
}

TEST_F(TerminalConsoleTest, NothingIsClearedAtTheStart) {
  Tmux tmux("echo kept; printf 'half'", {"line:out"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0], "kept");
  EXPECT_EQ(screen[1], "halfout");
  EXPECT_EQ(screen[2], "$>");
}

TEST_F(TerminalConsoleTest, BottomRowUntouchedWhenStartedOnRowOne) {
  Tmux tmux("printf '\\033[25;1Hbottom mark\\033[1;1H'", {"fill:40", "screen:\\f", "fill:3"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0], "row 1");  // the form feed cleared the window and went home
  EXPECT_EQ(screen[2], "row 3");
  EXPECT_EQ(screen[3], "$>");
  for (int row = 4; row < 24; ++row) EXPECT_EQ(screen[static_cast<std::size_t>(row)], "") << row;
  EXPECT_EQ(screen[24], "bottom mark");
}

TEST_F(TerminalConsoleTest, BottomRowUntouchedWhenStartedOnIt) {
  Tmux tmux(NumberedLines(24) + "; printf 'bottom mark\\r'", {"line:first", "fill:30"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[22], "row 30");
  EXPECT_EQ(screen[23], "$>");
  EXPECT_EQ(screen[24], "bottom mark");
}

TEST_F(TerminalConsoleTest, StartedOnTheBottomRowTheOutputBeginsAboveIt) {
  Tmux tmux(NumberedLines(24) + "; printf 'bottom mark\\r'", {"text:first"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0], "line 2");  // the window scrolled up one row
  EXPECT_EQ(screen[21], "line 23");
  EXPECT_EQ(screen[22], "line 24");
  EXPECT_EQ(screen[23], "first$>");
  EXPECT_EQ(screen[24], "bottom mark");
}

// Rows written out in full, not taken from the screen model: a full row keeps the cursor past
// its end until the next character, which alone starts the next row; a move right leaves the
// row full, a line end after it takes one row.
TEST_F(TerminalConsoleTest, AFullRowWaitsForTheNextCharacterToWrap) {
  Tmux tmux("", {"screen:" + std::string(80, 'e') + "\\x1cf\\r",
                 "screen:" + std::string(80, 'g') + "\\rh"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0],
            "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
  EXPECT_EQ(screen[1], "f");
  EXPECT_EQ(screen[2],
            "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg");
  EXPECT_EQ(screen[3], "h$>");
  EXPECT_EQ(screen[4], "");
}

// On the last row of the window a full row scrolls the window only when the next character
// comes; until then a move left reaches its last column. The bottom row is never touched.
TEST_F(TerminalConsoleTest, AFullLastRowOfTheWindowScrollsOnlyForTheNextCharacter) {
  Tmux tmux(NumberedLines(23) + "; printf '\\033[25;1Hbottom mark\\033[24;1H'",
            {"screen:" + std::string(80, 'a'), "screen:\\x1dZ", "screen:b"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0], "line 2");  // one scroll, for the "b"
  EXPECT_EQ(screen[21], "line 23");
  EXPECT_EQ(screen[22],
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaZ");
  EXPECT_EQ(screen[23], "b$>");
  EXPECT_EQ(screen[24], "bottom mark");
}

TEST_F(TerminalConsoleTest, ControlBytesOnTheTerminal) {
  Tmux tmux("", {"line:one", "line:two", "screen:\\vX\\x1f\\x1f\\x1cY\\x1d\\x1d\\x1eZ\\tT",
                 "screen:\\a"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0], "Xne");
  EXPECT_EQ(screen[1], "tZ      T$>");  // the TAB wrote spaces over the "o"
  EXPECT_EQ(screen[2], "  Y");
}

TEST_F(TerminalConsoleTest, LightGreyOnBlack) {
  Tmux tmux("", {"line:grey", "screen:\\f", "line:after the clear"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::string shown = tmux.ScreenWithAttributes();
  EXPECT_EQ(shown.rfind("\x1b[37m\x1b[40mafter the clear", 0), 0u) << shown;
}

TEST_F(TerminalConsoleTest, CursorHiddenWhileWaitingAndTheTerminalSaneAfterTheEnd) {
  Tmux tmux("", {"line:Output exists", "text:Replace it? ", "answer"});
  ASSERT_TRUE(tmux.WaitForScreen("Replace it?"));
  EXPECT_EQ(tmux.Cursor(), "2 13 0");
  EXPECT_EQ(tmux.Display("#{scroll_region_upper} #{scroll_region_lower}"), "0 23");
  tmux.SendKeys({"n"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  EXPECT_EQ(tmux.Screen()[1], "Replace it? key 6E");
  EXPECT_EQ(tmux.Screen()[3], "$>");
  EXPECT_EQ(tmux.Cursor(), "4 3 1");
  EXPECT_EQ(tmux.Display("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
  EXPECT_FALSE(tmux.ModesBefore().empty());
}

TEST_F(TerminalConsoleTest, CtrlCFunctionAndEscapeKeysNeverAnswer) {
  Tmux tmux("", {"text:Replace? ", "answer", "line:still running"});
  ASSERT_TRUE(tmux.WaitForScreen("Replace?"));
  tmux.SendKeys({"C-c", "F1", "Up", "M-n", "M-y"});
  ASSERT_TRUE(tmux.WaitForScreen("key 00 15"));
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForScreen("key 1B"));
  tmux.SendKeys({"BSpace", "Enter"});
  ASSERT_TRUE(tmux.WaitForScreen("key 0D"));
  EXPECT_EQ(tmux.Display("#{pane_dead}"), "0");
  EXPECT_FALSE(tmux.Ended());  // Ctrl-C did not end it
  tmux.SendKeys({"y"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  const std::vector<std::string> expected = {
      "Replace? key 03", "key 00 3B", "key 00 48", "key 00 31", "key 00 15",     "key 1B",
      "key 08",          "key 0D",    "key 79",    "answer",    "still running", "$>"};
  for (std::size_t row = 0; row < expected.size(); ++row) EXPECT_EQ(screen[row], expected[row]);
}

TEST_F(TerminalConsoleTest, CharactersOfTheLocaleArriveAsCp866) {
  Tmux tmux("", {"line:ready", "keys:3"});
  ASSERT_TRUE(tmux.WaitForScreen("ready"));
  tmux.SendKeys({"-l", "Шéё1"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[1], "key 98");  // capital Sha; e acute is not in cp866 and gives no key
  EXPECT_EQ(screen[2], "key F1");
  EXPECT_EQ(screen[3], "key 31");
}

TEST_F(TerminalConsoleTest, WaitingForAKeyUsesNoProcessor) {
  Tmux tmux("", {"text:Replace? ", "keys:1", "cpu"});
  ASSERT_TRUE(tmux.WaitForScreen("Replace?"));
  std::this_thread::sleep_for(1500ms);
  tmux.SendKeys({"y"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  const std::string cpu_row = tmux.Screen()[1];
  ASSERT_EQ(cpu_row.rfind("cpu ", 0), 0u) << cpu_row;
  // A loop that spun for the 1.5 s would have used about 1500 ms.
  EXPECT_LT(std::stoi(cpu_row.substr(4)), 300) << cpu_row;
}

// With standard input elsewhere, the cursor is still asked of the terminal.
TEST_F(TerminalConsoleTest, ScreenOutputWithRedirectedInputStartsAtTheCursor) {
  Tmux tmux("echo above; printf 'y' > in", {"text:Replace? ", "answer"}, "< in");
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0], "above");
  EXPECT_EQ(screen[1], "Replace? key 79");
  EXPECT_EQ(screen[2], "answer");
  EXPECT_EQ(screen[3], "$>");
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
}

TEST_F(TerminalConsoleTest, RedirectedOutputStillTakesKeysFromTheKeyboard) {
  Tmux tmux("", {"text:Replace? ", "answer"}, "> out");
  ASSERT_TRUE(test_support::WaitForFileEnding(tmux.dir() / "out", "Replace? "));
  tmux.SendKeys({"Y"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  EXPECT_EQ(ReadFile(tmux.dir() / "out"), "Replace? key 59\r\nanswer\r\n");
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
}

class TerminalSignalTest : public TerminalConsoleTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalSignalTest, EndsTheRunWithTheTerminalRestored) {
  Tmux tmux("", {"line:working", "text:Replace? ", "answer"});
  ASSERT_TRUE(tmux.WaitForScreen("Replace?"));
  const pid_t pid = tmux.ProbePid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  ASSERT_EQ(tmux.WaitForEnd(), 128 + GetParam());  // died by the signal
  ASSERT_TRUE(tmux.WaitForMark());
  EXPECT_EQ(tmux.Screen()[1], "Replace? $>");
  EXPECT_EQ(tmux.Cursor(), "2 12 1");
  EXPECT_EQ(tmux.Display("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
}

INSTANTIATE_TEST_SUITE_P(TermAndHangup, TerminalSignalTest, ::testing::Values(SIGTERM, SIGHUP));

TEST_F(TerminalConsoleTest, ExitPauseAfterAnUnguardedFailure) {
  Tmux tmux("", {"line:report", "fail"});
  ASSERT_TRUE(tmux.WaitForScreen("Press any key to return to system"));
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[1], "failed");
  EXPECT_EQ(screen[2], "");
  EXPECT_EQ(screen[3], "Press any key to return to system");
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(tmux.Ended());  // waiting for its key
  // A key typed during the pause's first moments is discarded; type until one is taken.
  ASSERT_TRUE(tmux.KeysUntil({"x"}, [&] { return tmux.Ended(); }));
  ASSERT_EQ(tmux.WaitForEnd(), 255);
  ASSERT_TRUE(tmux.WaitForMark());
  EXPECT_EQ(tmux.Screen()[4], "$>");
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
}

TEST_F(TerminalConsoleTest, NoExitPauseWhenTheOutputIsRedirected) {
  Tmux tmux("", {"line:report", "fail"}, "> out");
  ASSERT_EQ(tmux.WaitForEnd(), 255);
  EXPECT_EQ(ReadFile(tmux.dir() / "out"), "report\r\nfailed\r\n");
}

// The screen model and the terminal agree: a long run of characters and control bytes, written
// through the layer, leaves on the terminal exactly the cells the model holds.
TEST_F(TerminalConsoleTest, TheTerminalShowsWhatTheScreenModelHolds) {
  std::mt19937 engine(20261220);
  const auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  std::string bytes;
  std::string escaped;
  for (int i = 0; i < 4000; ++i) {
    const std::uint32_t pick = random() % 100;
    std::uint8_t byte = 0;
    if (pick < 4) {
      byte = pick < 2 ? '\r' : '\n';
    } else if (pick < 6) {
      byte = '\t';
    } else if (pick < 14) {
      byte = static_cast<std::uint8_t>(28 + random() % 4);  // cursor moves
    } else if (pick == 14) {
      byte = random() % 8 == 0 ? '\f' : '\v';
    } else if (pick < 20) {
      byte = static_cast<std::uint8_t>(1 + random() % 31);  // any control byte
    } else if (pick < 60) {
      byte = static_cast<std::uint8_t>(0x20 + random() % 0x60);
    } else {
      byte = static_cast<std::uint8_t>(0x80 + random() % 0x7F);  // up to 0xFE
    }
    bytes += static_cast<char>(byte);
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    escaped += hex;
  }
  Tmux tmux("", {"screen:" + escaped, "line:", "line:done", "keys:1"});
  ASSERT_TRUE(tmux.WaitForScreen("done"));
  const std::vector<std::string> shown = tmux.Screen();

  ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr ||
              std::setlocale(LC_CTYPE, "C.utf8") != nullptr);
  const std::array<std::string, 256> glyphs = io::host::LocaleGlyphs();
  std::setlocale(LC_CTYPE, "C");
  io::console::ScreenModel model(80, 25, 1, 1);
  io::console::ScreenModel::Operations ignored;
  for (const char byte : bytes + "\rdone\r") model.Put(static_cast<std::uint8_t>(byte), ignored);
  for (int row = 1; row <= 25; ++row) {
    std::string expected;
    for (int column = 1; column <= 80; ++column) expected += glyphs[model.cell(row, column)];
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown[static_cast<std::size_t>(row - 1)], expected) << "row " << row;
  }
  tmux.SendKeys({"y"});
  EXPECT_EQ(tmux.WaitForEnd(), 0);
}

TEST_F(TerminalConsoleTest, NormalEndLeavesTheScreenAsItIs) {
  Tmux tmux("echo above", {"line:Success!", "line:"});
  ASSERT_EQ(tmux.WaitForEnd(), 0);
  ASSERT_TRUE(tmux.WaitForMark());
  const std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(screen[0], "above");
  EXPECT_EQ(screen[1], "Success!");
  EXPECT_EQ(screen[2], "");
  EXPECT_EQ(screen[3], "$>");
  for (const std::string& row : screen) EXPECT_EQ(row.find("Press any key"), std::string::npos);
}

}  // namespace
