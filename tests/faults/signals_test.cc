// Signals that end the program, during the copy and at the replace prompt: the program dies by
// the signal, the terminal is as it was, and the output holds only bytes that were written
// whole. A signal ignored by whoever started the program stays ignored.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "tests/test_helper.h"

namespace faults {
namespace {

using e2e::ReadFile;
using e2e::TempDir;
using e2e::WriteFile;
using test_support::Child;
using test_support::OpenFifoForWriting;
using test_support::Terminal;
using test_support::WaitForSize;
using test_support::WaitUntilBlockedIn;
using test_support::WriteAll;

class EndingSignal : public testing::TestWithParam<int> {};

std::string SignalName(const testing::TestParamInfo<int>& info) {
  return info.param == SIGTERM ? "Sigterm" : "Sighup";
}

// The input is a FIFO fed by the test, so that the signal comes while the program waits for
// more input in the middle of the copy, after its first write-out.
TEST_P(EndingSignal, DuringTheCopy) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  WriteFile(dir / "out", "old contents");
  Child child({e2e::FenwoldPath(), "fifo", "new"}, {.cwd = dir.path()});
  const int feed = OpenFifoForWriting(dir / "fifo");
  ASSERT_GE(feed, 0);
  const std::string sent = e2e::SampleBytes(200000);
  ASSERT_TRUE(WriteAll(feed, sent));
  ASSERT_TRUE(WaitForSize(dir / "new", 1));
  ASSERT_TRUE(child.WaitUntilBlockedIn(SYS_read));
  const std::uintmax_t written_before = std::filesystem::file_size(dir / "new");

  ASSERT_EQ(kill(child.pid(), GetParam()), 0);
  const int status = child.Wait();
  close(feed);
  ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  const std::string written = ReadFile(dir / "new");
  EXPECT_GT(written.size(), 0u);
  EXPECT_GE(written.size(), written_before);
  EXPECT_EQ(written, e2e::ToWin1251(sent.substr(0, written.size())));
  EXPECT_EQ(ReadFile(dir / "out"), "old contents");
}

// At the prompt on a real terminal: the program's raw mode and hidden cursor are undone
// before it dies, and the existing output is untouched.
TEST_P(EndingSignal, AtTheReplacePrompt) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  Terminal pane(dir.path(), e2e::Exec({e2e::FenwoldPath(), "in", "out"}));
  ASSERT_TRUE(pane.WaitForScreen("Output file exist! Replace? [Y/N]")) << pane.Screen();
  const pid_t program = pane.ProgramPid();
  ASSERT_GT(program, 0);
  // What is to be undone: the terminal in raw mode, the cursor hidden.
  const e2e::RunResult modes = e2e::RunCommand({"stty", "-F", pane.Show("#{pane_tty}"), "-g"});
  ASSERT_EQ(modes.status, 0);
  EXPECT_NE(modes.out, pane.ModesBefore());
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "0");

  ASSERT_EQ(kill(program, GetParam()), 0);
  EXPECT_EQ(pane.WaitForExit(), 128 + GetParam());
  EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "1");
  EXPECT_EQ(ReadFile(dir / "out"), "old text");
  EXPECT_EQ(ReadFile(dir / "in"), "new text");
}

// The same on a terminal, where the cursor has been hidden since the banner: it is shown again
// and the terminal's modes are as before.
TEST_P(EndingSignal, DuringTheCopyOnATerminal) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  Terminal pane(dir.path(), e2e::Exec({e2e::FenwoldPath(), "fifo", "new"}));
  const int feed = OpenFifoForWriting(dir / "fifo");
  ASSERT_GE(feed, 0);
  const std::string sent = e2e::SampleBytes(200000);
  ASSERT_TRUE(WriteAll(feed, sent));
  ASSERT_TRUE(WaitForSize(dir / "new", 1));
  const pid_t program = pane.ProgramPid();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitUntilBlockedIn(program, {SYS_read}));
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "0");
  // What the program had written out when the signal came; the signal takes none of it back.
  const std::uintmax_t written_before = std::filesystem::file_size(dir / "new");
  ASSERT_GT(written_before, 0u);

  ASSERT_EQ(kill(program, GetParam()), 0);
  EXPECT_EQ(pane.WaitForExit(), 128 + GetParam());
  close(feed);
  EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "1");
  const std::string written = ReadFile(dir / "new");
  EXPECT_GE(written.size(), written_before);
  EXPECT_EQ(written, e2e::ToWin1251(sent.substr(0, written.size())));
}

// With standard input redirected and only the screen on the terminal, the run has drawn on
// the terminal all the same: the cursor hidden, wrap off, a scroll region short of the bottom
// row. The signal gives all of it back before the run dies.
TEST_P(EndingSignal, DuringTheCopyOnATerminalWithTheInputRedirected) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  Terminal pane(dir.path(), e2e::Exec({e2e::FenwoldPath(), "fifo", "new"}) + " </dev/null");
  const int feed = OpenFifoForWriting(dir / "fifo");
  ASSERT_GE(feed, 0);
  ASSERT_TRUE(WriteAll(feed, e2e::SampleBytes(100000)));
  ASSERT_TRUE(WaitForSize(dir / "new", 1));
  const pid_t program = pane.ProgramPid();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitUntilBlockedIn(program, {SYS_read}));
  const std::string state =
      "#{cursor_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}";
  EXPECT_EQ(pane.Show(state), "0 0 0 23");

  ASSERT_EQ(kill(program, GetParam()), 0);
  EXPECT_EQ(pane.WaitForExit(), 128 + GetParam());
  close(feed);
  EXPECT_EQ(pane.Show(state), "1 1 0 24");
  EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
}

INSTANTIATE_TEST_SUITE_P(Faults, EndingSignal, testing::Values(SIGTERM, SIGHUP), SignalName);

// Every other signal whose default action ends the process, the core-dumping ones among them,
// sent at the prompt: the terminal is restored exactly as for SIGTERM, and the program dies by
// that same signal, so that the caller sees the real cause.
class AnyEndingSignal : public testing::TestWithParam<int> {};

TEST_P(AnyEndingSignal, AtTheReplacePrompt) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  // No core file is left behind by the core-dumping signals.
  Terminal pane(dir.path(), "ulimit -c 0; " + e2e::Exec({e2e::FenwoldPath(), "in", "out"}));
  ASSERT_TRUE(pane.WaitForScreen("Output file exist! Replace? [Y/N]")) << pane.Screen();
  const pid_t program = pane.ProgramPid();
  ASSERT_GT(program, 0);
  EXPECT_EQ(pane.Show("#{cursor_flag} #{scroll_region_lower}"), "0 23");

  ASSERT_EQ(kill(program, GetParam()), 0);
  EXPECT_EQ(pane.WaitForExit(), 128 + GetParam());
  EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
  EXPECT_EQ(pane.Show("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"), "1 0 24");
  EXPECT_EQ(ReadFile(dir / "out"), "old text");
}

std::string AnySignalName(const testing::TestParamInfo<int>& info) {
  if (info.param == SIGRTMIN) return "Sigrtmin";
  if (info.param == SIGRTMAX) return "Sigrtmax";
  std::string name = sigabbrev_np(info.param);
  for (std::size_t i = 1; i < name.size(); ++i) name[i] = static_cast<char>(std::tolower(name[i]));
  return "Sig" + std::string(1, static_cast<char>(std::tolower(name[0]))) + name.substr(1);
}

INSTANTIATE_TEST_SUITE_P(Faults, AnyEndingSignal,
                         testing::Values(SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                         SIGIO, SIGPWR, SIGSTKFLT, SIGSYS, SIGXCPU, SIGABRT,
                                         SIGRTMIN, SIGRTMAX),
                         AnySignalName);

// A signal that ends the process by default but that the caller ignores (here the shell's
// `trap '' USR1 QUIT`) stays ignored: the prompt goes on waiting and takes its answer. So does
// SIGXFSZ, which the program ignores from the start, so that a file size limit is a failing
// write (Error 61) and not the end of the run.
TEST(IgnoredSignal, StaysIgnoredAtTheReplacePrompt) {
  const struct {
    std::string before;
    std::vector<int> signals;
  } cases[] = {{"trap '' USR1 QUIT; ", {SIGUSR1, SIGQUIT}}, {"", {SIGXFSZ}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TempDir dir;
    WriteFile(dir / "in", "new text");
    WriteFile(dir / "out", "old text");
    Terminal pane(dir.path(), c.before + e2e::Exec({e2e::FenwoldPath(), "in", "out"}));
    ASSERT_TRUE(pane.WaitForScreen("Output file exist! Replace? [Y/N]")) << pane.Screen();
    const pid_t program = pane.ProgramPid();
    ASSERT_GT(program, 0);
    for (const int signal_number : c.signals) ASSERT_EQ(kill(program, signal_number), 0);
    ASSERT_TRUE(e2e::AnswerOnScreen(pane, "y")) << pane.Screen();
    EXPECT_EQ(pane.WaitForExit(), 0);
    EXPECT_EQ(ReadFile(dir / "out"), "new text");
  }
}

// Standard output redirected to a file and the keys typed on the terminal: only the keyboard's
// modes were changed, and they are given back.
TEST(EndingSignalWithOutputRedirected, SigtermAtTheReplacePrompt) {
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  Terminal pane(dir.path(),
                e2e::Exec({"/bin/sh", "-c", "exec \"$0\" in out > log", e2e::FenwoldPath()}));
  ASSERT_TRUE(e2e::WaitForFileEnding(dir / "log", "Replace? [Y/N] "));
  const pid_t program = pane.ProgramPid();
  ASSERT_GT(program, 0);
  const e2e::RunResult modes = e2e::RunCommand({"stty", "-F", pane.Show("#{pane_tty}"), "-g"});
  ASSERT_EQ(modes.status, 0);
  EXPECT_NE(modes.out, pane.ModesBefore());

  ASSERT_EQ(kill(program, SIGTERM), 0);
  EXPECT_EQ(pane.WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
  EXPECT_TRUE(ReadFile(dir / "log").ends_with("Replace? [Y/N] "));
  EXPECT_EQ(ReadFile(dir / "out"), "old text");
}

// Hangup ignored by whoever started the program (as nohup does): the user asked for the run to
// outlive the terminal, so a SIGHUP must not end the copy.
TEST(IgnoredHangup, ACopyStartedWithHangupIgnoredRunsToItsEnd) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  Child child({e2e::FenwoldPath(), "fifo", "out"}, {.cwd = dir.path(), .before_exec = [] {
                                                      struct sigaction ignore = {};
                                                      ignore.sa_handler = SIG_IGN;
                                                      sigaction(SIGHUP, &ignore, nullptr);
                                                    }});
  const int feed = OpenFifoForWriting(dir / "fifo");
  ASSERT_GE(feed, 0);
  const std::string sent = e2e::SampleBytes(200000);
  ASSERT_TRUE(WriteAll(feed, std::string_view(sent).substr(0, 100000)));
  ASSERT_TRUE(WaitForSize(dir / "out", 1));
  ASSERT_TRUE(child.WaitUntilBlockedIn(SYS_read));
  ASSERT_EQ(kill(child.pid(), SIGHUP), 0);
  WriteAll(feed, std::string_view(sent).substr(100000));
  close(feed);
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir / "out"), e2e::ToWin1251(sent));
}

// The terminal itself hangs up at the replace prompt (its master side closes): the program
// ends without waiting on, and the existing output is unchanged. By default it dies by SIGHUP;
// with SIGHUP ignored, the failing reads of the terminal are no answer either.
class TerminalHangup : public testing::TestWithParam<bool> {};

TEST_P(TerminalHangup, AtTheReplacePrompt) {
  const bool ignored = GetParam();
  TempDir dir;
  WriteFile(dir / "in", "new text");
  WriteFile(dir / "out", "old text");
  const std::string program = e2e::FenwoldPath();
  const std::string cwd = dir.path().string();
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("in"),
                        const_cast<char*>("out"), nullptr};
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (ignored) {
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGHUP, &ignore, nullptr);
    }
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(argv[0], argv);
    _exit(127);
  }
  // This terminal answers nothing: the program waits a moment for a cursor report, then goes
  // on. Read what it writes until the prompt.
  std::string screen;
  for (int i = 0; i < 600 && screen.find("[Y/N]") == std::string::npos; ++i) {
    pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    screen.append(chunk, static_cast<std::size_t>(got));
  }
  EXPECT_NE(screen.find("Output file exist! Replace? [Y/N] "), std::string::npos) << screen;
  close(master);

  int status = 0;
  bool ended = false;
  for (int i = 0; i < 6000 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the program kept running after its terminal hung up";
  if (!ignored) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "wait status " << status;
  }
  EXPECT_EQ(ReadFile(dir / "out"), "old text");
  EXPECT_EQ(ReadFile(dir / "in"), "new text");
}

std::string HangupName(const testing::TestParamInfo<bool>& info) {
  return info.param ? "HangupIgnored" : "HangupByDefault";
}

INSTANTIATE_TEST_SUITE_P(Faults, TerminalHangup, testing::Bool(), HangupName);

}  // namespace
}  // namespace faults
