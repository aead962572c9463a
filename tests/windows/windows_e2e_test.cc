// The Windows programs (fenwold.exe, marrish.exe) run whole under wine, as a user runs them:
// redirected, each run made side by side with the POSIX build's program in a folder of its own
// and compared byte for byte (console output, exit status, the files left behind), and on a
// tmux pane, where wine's console draws on a real terminal.
//
// One test program per architecture (WINDOWS_ARCHITECTURE), each run with the wine of its
// architecture (WINE_LOADER). The runs need a Windows build (WINDOWS_BUILD_DIR) and a wine
// prefix set up for tests (.ci/windows-leg makes both); without them every test is skipped and
// says why.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "test_support/wait.h"
#include "tests/test_helper.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kWine = WINE_LOADER;
const std::string kWindowsFenwold = WINDOWS_FENWOLD_PATH;
const std::string kWindowsMarrish = WINDOWS_MARRISH_PATH;

// Why the Windows programs cannot be run here, or nothing when they can.
std::optional<std::string> WhyNoWindowsRun() {
  if (std::string(WINDOWS_BUILD_DIR).empty()) {
    return "no " WINDOWS_ARCHITECTURE
           " Windows build: configure with "
           "-DWINDOWS_BUILD_DIR=<build-windows> and -DWINDOWS32_BUILD_DIR=<build-windows32> "
           "(.ci/windows-leg does)";
  }
  for (const std::string& path : {kWindowsFenwold, kWindowsMarrish}) {
    if (!fs::exists(path)) return path + " is not built";
  }
  if (!fs::exists(kWine)) return kWine + " is missing (Debian: wine64, or wine32:i386)";
  if (std::getenv("WINEPREFIX") == nullptr) {
    return "WINEPREFIX is not set: run through .ci/windows-leg, which makes a fresh prefix";
  }
  return std::nullopt;
}

#define SKIP_WITHOUT_WINDOWS_RUN()                                \
  do {                                                            \
    if (const auto why = WhyNoWindowsRun()) GTEST_SKIP() << *why; \
  } while (false)

enum class Program { kFenwold, kMarrish };

std::vector<std::string> PosixCommand(Program program, const std::vector<std::string>& args) {
  std::vector<std::string> command = {program == Program::kFenwold ? FenwoldPath() : MarrishPath()};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::vector<std::string> WindowsCommand(Program program, const std::vector<std::string>& args) {
  std::vector<std::string> command = {
      kWine, program == Program::kFenwold ? kWindowsFenwold : kWindowsMarrish};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Every file under `dir` with its bytes; folders as names ending in '/'.
std::vector<std::pair<std::string, std::string>> FilesIn(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_directory()) {
      files.emplace_back(name + "/", "");
    } else {
      files.emplace_back(name, ReadFile(entry.path()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Scenario {
  std::string what;
  Program program;
  std::vector<std::string> args;
  std::function<void(const fs::path&)> set_up = [](const fs::path&) {};
  std::optional<std::string> stdin_bytes{};
};

// Runs the scenario with the POSIX program and with the Windows one, each in a fresh folder set
// up alike, and expects the same console bytes, exit status and files. Returns the Windows run.
RunResult ExpectSameAsPosix(const Scenario& s) {
  SCOPED_TRACE(s.what);
  TempDir posix_dir;
  TempDir windows_dir;
  s.set_up(posix_dir.path());
  s.set_up(windows_dir.path());
  const RunResult posix = RunCommand(PosixCommand(s.program, s.args),
                                     {.cwd = posix_dir.path(), .stdin_bytes = s.stdin_bytes});
  const RunResult windows = RunCommand(WindowsCommand(s.program, s.args),
                                       {.cwd = windows_dir.path(), .stdin_bytes = s.stdin_bytes});
  EXPECT_EQ(windows.out, posix.out);
  EXPECT_EQ(windows.status, posix.status);
  EXPECT_EQ(windows.err, "");
  EXPECT_EQ(FilesIn(windows_dir.path()), FilesIn(posix_dir.path()));
  return windows;
}

void Put(const fs::path& dir, const std::string& name, const std::string& bytes) {
  WriteFile(dir / name, bytes);
}

std::string Sample() { return ReadFile(SAMPLE_PATH); }
std::string SampleReference() { return ReadFile(SAMPLE_REFERENCE_PATH); }

// The command that runs a Windows program on the pane: the pane cleared first, since wine's
// console takes the screen to be empty when it starts.
std::string OnThePane(Program program, const std::string& args) {
  return "clear; exec " + ShellQuote(kWine) + " " +
         ShellQuote(program == Program::kFenwold ? kWindowsFenwold : kWindowsMarrish) + " " + args;
}

// Waits until the program on `terminal` shows `text` and wine's console reads the keyboard: it
// puts the terminal out of line mode only when the program first looks for keys, and a key
// typed before that is echoed on the pane by the terminal itself.
bool WaitForKeyboard(Terminal& terminal, std::string_view text) {
  if (!terminal.WaitForScreen(text)) return false;
  const std::string tty = terminal.Show("#{pane_tty}");
  return test_support::WaitUntil([&] {
    return RunCommand({"stty", "-F", tty, "-a"}).out.find("-icanon") != std::string::npos;
  });
}

// The usage text converts nothing: status 2.
TEST(WindowsRedirected, UsageTextsAndBanners) {
  SKIP_WITHOUT_WINDOWS_RUN();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"only-one"}, {"one", "two", "three"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    TempDir dir;
    const RunResult fenwold =
        RunCommand(WindowsCommand(Program::kFenwold, args), {.cwd = dir.path()});
    EXPECT_EQ(fenwold.out, Banner("Lintaro") + FenwoldUsage("FENWOLD.EXE"));
    EXPECT_EQ(fenwold.status, 2);
    const RunResult marrish =
        RunCommand(WindowsCommand(Program::kMarrish, args), {.cwd = dir.path()});
    EXPECT_EQ(marrish.out, Banner("Sedrano") + MarrishUsage("MARRISH.EXE"));
    EXPECT_EQ(marrish.status, 2);
    EXPECT_TRUE(FilesIn(dir.path()).empty());
  }
}

// As on POSIX, --help and --version alone are requests that are met (status 0); the version
// line names the program as on POSIX, and a short form is one name: the usage text, status 2.
TEST(WindowsRedirected, HelpAndVersionAlone) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  const RunResult help =
      RunCommand(WindowsCommand(Program::kFenwold, {"--help"}), {.cwd = dir.path()});
  EXPECT_EQ(help.out, Banner("Lintaro") + FenwoldUsage("FENWOLD.EXE"));
  EXPECT_EQ(help.status, 0);
  const RunResult version =
      RunCommand(WindowsCommand(Program::kMarrish, {"--version"}), {.cwd = dir.path()});
  EXPECT_EQ(version.out, "marrish 1.00\r\n");
  EXPECT_EQ(version.status, 0);
  const RunResult short_form =
      RunCommand(WindowsCommand(Program::kFenwold, {"-V"}), {.cwd = dir.path()});
  EXPECT_EQ(short_form.out, Banner("Lintaro") + FenwoldUsage("FENWOLD.EXE"));
  EXPECT_EQ(short_form.status, 2);
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST(WindowsRedirected, ConversionsBothWaysAreByteExact) {
  SKIP_WITHOUT_WINDOWS_RUN();
  const std::string sample = Sample();
  const std::string every_byte = SampleBytes(70000);  // crosses the chunk and the buffer
  const RunResult run = ExpectSameAsPosix(
      {"the sample", Program::kFenwold, {"report.866", "report.txt"}, [&](const fs::path& dir) {
         Put(dir, "report.866", sample);
       }});
  EXPECT_EQ(run.status, 0);
  TempDir dir;
  Put(dir.path(), "report.866", sample);
  ASSERT_EQ(RunCommand(WindowsCommand(Program::kFenwold, {"report.866", "report.txt"}),
                       {.cwd = dir.path()})
                .status,
            0);
  // The sample ends in 0x1A, the end of its text.
  const std::string text = sample.substr(0, sample.find('\x1a'));
  ASSERT_LT(text.size(), sample.size());
  EXPECT_EQ(ReadFile(dir / "report.txt"), ToWin1251(text));
  EXPECT_EQ(ReadFile(dir / "report.txt"), SampleReference());
  ASSERT_EQ(
      RunCommand(WindowsCommand(Program::kMarrish, {"report.txt", "back.866"}), {.cwd = dir.path()})
          .status,
      0);
  EXPECT_EQ(ReadFile(dir / "back.866"), ToCp866(ToWin1251(text)));

  for (const Program program : {Program::kFenwold, Program::kMarrish}) {
    ExpectSameAsPosix({"every byte value", program, {"in", "out"}, [&](const fs::path& d) {
                         Put(d, "in", every_byte);
                       }});
    ExpectSameAsPosix(
        {"empty", program, {"in", "out"}, [&](const fs::path& d) { Put(d, "in", ""); }});
  }
}

TEST(WindowsRedirected, TheFirstEndOfTextByteEndsTheInput) {
  SKIP_WITHOUT_WINDOWS_RUN();
  ExpectSameAsPosix({"0x1A", Program::kFenwold, {"in", "out"}, [](const fs::path& d) {
                       Put(d, "in", "\x80\x81\r\n\x1a\x82 after");
                     }});
  TempDir dir;
  Put(dir.path(), "in", "\x80\x81\r\n\x1a\x82 after");
  RunCommand(WindowsCommand(Program::kFenwold, {"in", "out"}), {.cwd = dir.path()});
  EXPECT_EQ(ReadFile(dir / "out"), "\xC0\xC1\r\n");
}

TEST(WindowsRedirected, EchoLinesShowNamesInCp866) {
  SKIP_WITHOUT_WINDOWS_RUN();
  // "отчёт.txt" and "Итог-€.txt": Cyrillic keeps its case, the euro sign is not in cp866.
  const std::string input = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt";
  const std::string output = "\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3-\xE2\x82\xAC.txt";
  const RunResult run = ExpectSameAsPosix(
      {"Cyrillic names", Program::kMarrish, {input, output}, [&](const fs::path& d) {
         Put(d, input, "x");
       }});
  EXPECT_NE(run.out.find("InFile:  \xAE\xE2\xE7\xF1\xE2.TXT\r\n"), std::string::npos);
  EXPECT_NE(run.out.find("OutFile: \x88\xE2\xAE\xA3-?.TXT\r\n"), std::string::npos);
}

// The command tail is the command line after the program's name as typed, quotes included: wine
// quotes an argument holding a blank, and the quotes reach the driver, which splits at blanks
// only (as on MS-DOS), so `"a b" out` is three words: the usage text.
TEST(WindowsRedirected, QuotesReachTheDriverAsTyped) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  const RunResult quoted =
      RunCommand(WindowsCommand(Program::kFenwold, {"a b", "out"}), {.cwd = dir.path()});
  EXPECT_EQ(quoted.out, Banner("Lintaro") + FenwoldUsage("FENWOLD.EXE"));
  EXPECT_EQ(quoted.status, 2);
  Put(dir.path(), "in", "x");
  const RunResult plain =
      RunCommand(WindowsCommand(Program::kFenwold, {"in", "out"}), {.cwd = dir.path()});
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.out.find("InFile:  IN\r\nOutFile: OUT\r\n"), std::string::npos);
}

TEST(WindowsRedirected, FailureLinesAndExitStatuses) {
  SKIP_WITHOUT_WINDOWS_RUN();
  const auto input = [](const fs::path& d) { Put(d, "in.txt", "text"); };
  const std::vector<Scenario> scenarios = {
      {"missing input", Program::kFenwold, {"missing.txt", "out.txt"}},
      {"input in a missing folder", Program::kFenwold, {"nowhere/in.txt", "out.txt"}},
      {"output in a missing folder", Program::kFenwold, {"in.txt", "nowhere/out.txt"}, input},
      {"folder as output",
       Program::kMarrish,
       {"in.txt", "sub"},
       [&](const fs::path& d) {
         input(d);
         fs::create_directory(d / "sub");
       }},
      {"folder as input",
       Program::kMarrish,
       {"sub", "out.txt"},
       [](const fs::path& d) { fs::create_directory(d / "sub"); }},
  };
  const std::vector<std::string> reports = {
      "Error 53: File not found", "Error 76: Path not found", "Error 76: Path not found",
      "Error 75: Path/File access error", "Error 75: Path/File access error"};
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const RunResult run = ExpectSameAsPosix(scenarios[i]);
    EXPECT_EQ(run.status, 1) << scenarios[i].what;
    EXPECT_NE(run.out.find(reports[i] + "\r\n"), std::string::npos) << scenarios[i].what;
  }
}

// The name wine's Windows gives a file of the host: its drive Z: is the host's root.
std::string WindowsName(const fs::path& path) {
  std::string name = "Z:" + path.string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// Names the system takes as they are (\\?\ in front) open for input and for output, as do
// names past 260 characters, with and without that prefix; a \\?\UNC\ name goes to the
// system, which has no such share here.
TEST(WindowsRedirected, VerbatimAndLongNamesOpen) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  fs::path deep = dir.path();
  for (int i = 0; WindowsName(deep).size() <= 280; ++i) {
    deep /= std::string(40, 'd') + std::to_string(i);
  }
  fs::create_directories(deep);
  Put(deep, "in.866", Sample());
  const std::string in = WindowsName(deep / "in.866");
  const std::vector<std::pair<std::string, std::string>> names = {
      {"\\\\?\\" + in, "\\\\?\\" + WindowsName(deep / "verbatim.1251")},
      {in, WindowsName(deep / "long.1251")},
      {"\\\\?\\" + WindowsName(dir / "in.866"), WindowsName(dir / "short.1251")},
  };
  fs::copy_file(deep / "in.866", dir / "in.866");
  for (const auto& [input, output] : names) {
    const RunResult run =
        RunCommand(WindowsCommand(Program::kFenwold, {input, output}), {.cwd = dir.path()});
    EXPECT_EQ(run.status, 0) << input << " " << output << ": " << run.out;
    EXPECT_NE(run.out.find("\r\nSuccess!\r\n"), std::string::npos) << run.out;
  }
  EXPECT_EQ(ReadFile(deep / "verbatim.1251"), SampleReference());
  EXPECT_EQ(ReadFile(deep / "long.1251"), SampleReference());
  EXPECT_EQ(ReadFile(dir / "short.1251"), SampleReference());

  const RunResult unc =
      RunCommand(WindowsCommand(Program::kFenwold, {"\\\\?\\UNC\\localhost\\share\\in.866", "out"}),
                 {.cwd = dir.path()});
  EXPECT_EQ(unc.status, 1);
  EXPECT_NE(unc.out.find("Can't open input file!\r\n"), std::string::npos) << unc.out;
  EXPECT_EQ(unc.out.find("Error 64"), std::string::npos) << unc.out;
}

// Standard output's file, here a file that the shell redirects it to, is open for output: the
// run does not read it as its input, as on POSIX.
TEST(WindowsRedirected, StandardOutputsFileIsNoInput) {
  SKIP_WITHOUT_WINDOWS_RUN();
  const std::string old = "old text\r\n";
  std::vector<std::string> kept;
  for (const auto& command : {PosixCommand(Program::kFenwold, {"y", "new"}),
                              WindowsCommand(Program::kFenwold, {"y", "new"})}) {
    TempDir dir;
    Put(dir.path(), "y", old);
    const RunResult run = RunCommand({"sh", "-c", Exec(command) + " >> y"}, {.cwd = dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(dir / "new"));
    kept.push_back(ReadFile(dir / "y"));
  }
  EXPECT_EQ(kept[0],
            old + FailedRun("Y", "NEW", "Can't open input file!", "Error 55: File already open"));
  EXPECT_EQ(kept[1], kept[0]);
}

// ... nor write into it as its output, though the question was answered Y: the file holds the
// console text only, and no conversion lies over it.
TEST(WindowsScreen, StandardOutputsFileIsNoOutput) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Put(dir.path(), "in", "\x80\x81");
  Terminal pane(dir.path(), OnThePane(Program::kFenwold, "in log > log"));
  ASSERT_TRUE(pane.KeysUntil({"y"}, [&] {
    return fs::exists(dir / "log") &&
           ReadFile(dir / "log").ends_with(Lines({"Error 55: File already open", ""}));
  })) << pane.Screen();
  EXPECT_EQ(pane.WaitForExit(), 1);
  EXPECT_EQ(ReadFile(dir / "log"),
            Banner("Lintaro") + Lines({"InFile:  IN", "OutFile: LOG", ""}) +
                "Output file exist! Replace? [Y/N] " +
                Lines({"Y", "", "Can't open output file!", "Error 55: File already open", ""}));
}

// A named pipe of one instance, served by another Windows program, converts: it is opened once,
// and nothing takes its instance before the open.
TEST(WindowsRedirected, ANamedPipeAsTheInput) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  const std::string text = SampleBytes(70000);
  Put(dir.path(), "text", text);
  const std::string pipe = "\\\\.\\pipe\\fenwold-test-" + std::to_string(::getpid());
  test_support::Child server({kWine, WINDOWS_PIPE_SERVER_PATH, pipe, "text", "ready"},
                             {.cwd = dir.path(), .stdout_fd = test_support::kDevNull});
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(dir / "ready"); }));
  const RunResult run =
      RunCommand(WindowsCommand(Program::kFenwold, {pipe, "out"}), {.cwd = dir.path()});
  EXPECT_EQ(run.out, Banner("Lintaro") +
                         Lines({"InFile:  \\\\.\\PIPE\\FENWOLD-TEST-" + std::to_string(::getpid()),
                                "OutFile: OUT", "", "Success!", ""}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "out"), ToWin1251(text));
  EXPECT_EQ(server.Wait(), 0);
}

// A named pipe whose server ends its session the usual way (its bytes written in pieces, a
// wait until they are read, DisconnectNamedPipe, then its close): the read after the last
// bytes answers that the pipe is no longer connected, which is its end, and every byte is
// converted.
TEST(WindowsRedirected, ANamedPipeWhoseServerDisconnectsEndsThere) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  const std::string text = SampleBytes(900000);
  Put(dir.path(), "text", text);
  const std::string pipe = "\\\\.\\pipe\\fenwold-ends-" + std::to_string(::getpid());
  test_support::Child server({kWine, WINDOWS_PIPE_SERVER_PATH, pipe, "text", "ready", "disconnect"},
                             {.cwd = dir.path(), .stdout_fd = test_support::kDevNull});
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(dir / "ready"); }));
  const RunResult run =
      RunCommand(WindowsCommand(Program::kFenwold, {pipe, "out"}), {.cwd = dir.path()});
  EXPECT_TRUE(run.out.ends_with(Lines({"OutFile: OUT", "", "Success!", ""}))) << run.out;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "out"), ToWin1251(text));
  EXPECT_EQ(server.Wait(), 0);
}

// A named pipe of one instance as the output, answered Y: the question's test that it is there
// connects to nothing, so the server's one session is the run's own open, and it gets every
// byte.
TEST(WindowsScreen, ANamedPipeAsTheOutputIsConnectedOnce) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  const std::string text = SampleBytes(70000);
  Put(dir.path(), "in", text);
  const std::string pipe = "\\\\.\\pipe\\fenwold-takes-" + std::to_string(::getpid());
  test_support::Child server({kWine, WINDOWS_PIPE_SERVER_PATH, pipe, "got", "ready", "receive"},
                             {.cwd = dir.path(), .stdout_fd = test_support::kDevNull});
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(dir / "ready"); }));
  Terminal pane(dir.path(), OnThePane(Program::kFenwold, "in " + ShellQuote(pipe)));
  ASSERT_TRUE(WaitForKeyboard(pane, "Replace? [Y/N]")) << pane.Screen();
  pane.Keys({"y"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Success!"), std::string::npos) << pane.Screen();
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_EQ(ReadFile(dir / "got"), ToWin1251(text));
}

// The console device (CONS:) and the screen device (SCRN:) as the output, with standard output
// that takes nothing: wine's own /dev/full, and none at all (closed, which a Windows process
// gets as a standard handle that writes nothing). The text went nowhere: status 1, never
// "Success!" (the report is lost with it).
TEST(WindowsRedirected, TheConsoleDevicesWritingNowhereFail) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Put(dir.path(), "in", SampleBytes(5000));
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const int out : {full, test_support::kClosed}) {
    for (const std::string device : {"CONS:", "SCRN:"}) {
      test_support::Child run(WindowsCommand(Program::kFenwold, {"in", device}),
                              {.cwd = dir.path(), .stdout_fd = out});
      const int status = run.Wait();
      const std::string what = device + (out == full ? " to /dev/full" : " with none");
      ASSERT_TRUE(WIFEXITED(status)) << what;
      EXPECT_EQ(WEXITSTATUS(status), 1) << what;
    }
  }
  ::close(full);
  EXPECT_EQ(FilesIn(dir.path()).size(), 1u);  // the input alone
}

// The console's names as the output where the run has no console (redirected, under wine): the
// device is not there.
TEST(WindowsRedirected, AConsoleNameWithNoConsoleIsAnUnavailableDevice) {
  SKIP_WITHOUT_WINDOWS_RUN();
  for (const std::string name : {"CON", "conout$"}) {
    TempDir dir;
    Put(dir.path(), "in", "text");
    std::string shown = name;
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const RunResult run =
        RunCommand(WindowsCommand(Program::kFenwold, {"in", name}), {.cwd = dir.path()});
    EXPECT_EQ(run.out,
              FailedRun("IN", shown, "Can't open output file!", "Error 68: Device unavailable"))
        << name;
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(FilesIn(dir.path()).size(), 1u) << name;  // the input alone
  }
}

// A second writer is refused: another Windows program holds the output while it copies from a
// FIFO that its shell keeps open and silent; the second run, answered Y on the keyboard, cannot
// open it.
TEST(WindowsScreen, AnOutputAnotherProgramWritesIsPermissionDenied) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Put(dir.path(), "in.txt", "text");
  ASSERT_EQ(RunCommand({"mkfifo", (dir / "fifo").string()}).status, 0);
  // Opened for reading and writing, the FIFO never blocks this end and never ends the other.
  Terminal holder(dir.path(), "exec 3<>fifo; exec " + ShellQuote(kWine) + " " +
                                  ShellQuote(kWindowsFenwold) + " fifo held.txt");
  ASSERT_TRUE(holder.WaitForScreen("OutFile: HELD.TXT"));
  for (int i = 0; i < 200 && !fs::exists(dir / "held.txt"); ++i) RunCommand({"sleep", "0.05"});
  ASSERT_TRUE(fs::exists(dir / "held.txt"));
  Terminal second(dir.path(), OnThePane(Program::kFenwold, "in.txt held.txt"));
  ASSERT_TRUE(WaitForKeyboard(second, "Replace? [Y/N]"));
  second.Keys({"y"});
  EXPECT_EQ(second.WaitForExit(), 1);
  const std::vector<std::string> rows = RowsOf(second.Screen());
  ASSERT_GE(rows.size(), 10u);
  EXPECT_EQ(rows[8], "Can't open output file!");
  EXPECT_EQ(rows[9], "Error 70: Permission denied");
}

TEST(WindowsRedirected, ThePromptWithRedirectedInput) {
  SKIP_WITHOUT_WINDOWS_RUN();
  const auto files = [](const fs::path& d) {
    Put(d, "in", "new text");
    Put(d, "out", "old text");
  };
  for (const std::optional<std::string>& keys :
       std::vector<std::optional<std::string>>{std::nullopt, "", "y", "Y\r\n", "n\r\nY\r\n"}) {
    const RunResult run = ExpectSameAsPosix(
        {"keys " + (keys ? *keys : "none"), Program::kFenwold, {"in", "out"}, files, keys});
    EXPECT_EQ(run.status, 2);
  }
}

// The keyboard device as the input with redirected standard input: at its end the run ends
// there with status 2 and the new output empty; piped bytes give the first read's Error 5.
TEST(WindowsRedirected, TheKeyboardDeviceAsTheInput) {
  SKIP_WITHOUT_WINDOWS_RUN();
  const std::vector<std::pair<std::optional<std::string>, int>> inputs = {
      {std::nullopt, 2}, {"", 2}, {"abc", 1}};
  for (const auto& [keys, status] : inputs) {
    const RunResult run = ExpectSameAsPosix({"KYBD: with keys " + (keys ? *keys : "none"),
                                             Program::kFenwold,
                                             {"KYBD:", "out"},
                                             [](const fs::path&) {},
                                             keys});
    EXPECT_EQ(run.status, status);
  }
}

TEST(WindowsScreen, BannerAndEchoOnTheScreen) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Put(dir.path(), "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt", "text");  // отчёт.txt
  Terminal terminal(
      dir.path(),
      OnThePane(Program::kMarrish,
                ShellQuote("\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt") + " out.txt"));
  EXPECT_EQ(terminal.WaitForExit(), 0);
  const std::vector<std::string> rows = RowsOf(terminal.Screen());
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[0], "Korvida - Sedrano 1.00");
  EXPECT_EQ(rows[1], kAuthorshipUtf8);
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(rows[3], "InFile:  \xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.TXT");
  EXPECT_EQ(rows[4], "OutFile: OUT.TXT");
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(rows[6], "Success!");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "text");
}

TEST(WindowsScreen, ThePromptAnsweredByKeysIgnoresOtherKeys) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Put(dir.path(), "in", "\x80\x81");
  Put(dir.path(), "out", "old");
  Terminal terminal(dir.path(), OnThePane(Program::kFenwold, "in out"));
  ASSERT_TRUE(WaitForKeyboard(terminal, "Replace? [Y/N]"));
  // F1, a Cyrillic letter and x change nothing; the run goes on waiting.
  terminal.Keys({"F1", "x"});
  terminal.Keys({"-l", "\xD1\x88"});  // ш
  RunCommand({"sleep", "0.3"});
  EXPECT_EQ(ReadFile(dir / "out"), "old");
  EXPECT_EQ(RowsOf(terminal.Screen())[6], "Output file exist! Replace? [Y/N]");
  terminal.Keys({"y"});
  EXPECT_EQ(terminal.WaitForExit(), 0);
  const std::vector<std::string> rows = RowsOf(terminal.Screen());
  EXPECT_EQ(rows[6], "Output file exist! Replace? [Y/N] Y");
  EXPECT_EQ(rows[8], "Success!");
  EXPECT_EQ(ReadFile(dir / "out"), "\xC0\xC1");
}

// Ctrl-C on the terminal reaches a program under wine as a signal to its process group (wine
// cannot give it as a key); the program takes it over and goes on waiting. The program runs as
// a job of its own (set -m), so that the signal reaches it alone and not the shells around it.
TEST(WindowsScreen, CtrlCDoesNotEndTheRun) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Put(dir.path(), "in", "\x80");
  Put(dir.path(), "out", "old");
  Terminal terminal(dir.path(), "set -m; clear; " + ShellQuote(kWine) + " " +
                                    ShellQuote(kWindowsFenwold) + " in out");
  ASSERT_TRUE(WaitForKeyboard(terminal, "Replace? [Y/N]"));
  terminal.Keys({"C-c"});
  RunCommand({"sleep", "0.5"});
  terminal.Keys({"C-c"});
  RunCommand({"sleep", "0.5"});
  EXPECT_EQ(ReadFile(dir / "out"), "old");
  terminal.Keys({"y"});
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(RowsOf(terminal.Screen())[8], "Success!");
  EXPECT_EQ(ReadFile(dir / "out"), "\xC0");
}

// Keys waiting in the console's input before the question are thrown away, however many:
// the y put there before the program started (by a program run first in the same console)
// never answers, and the n typed on the terminal after the question does.
TEST(WindowsScreen, KeysTypedBeforeTheQuestionAreThrownAway) {
  SKIP_WITHOUT_WINDOWS_RUN();
  for (const std::string ahead : {"y", "yYy"}) {
    SCOPED_TRACE(ahead);
    TempDir dir;
    Put(dir.path(), "in", "new");
    Put(dir.path(), "out", "old");
    Terminal terminal(dir.path(), "clear; exec " + ShellQuote(kWine) + " " +
                                      ShellQuote(WINDOWS_TYPE_AHEAD_PATH) + " " + ahead + " " +
                                      ShellQuote(kWindowsFenwold) + " in out");
    ASSERT_TRUE(WaitForKeyboard(terminal, "Replace? [Y/N]")) << terminal.Screen();
    RunCommand({"sleep", "0.3"});
    EXPECT_EQ(RowsOf(terminal.Screen())[6], "Output file exist! Replace? [Y/N]");
    EXPECT_EQ(ReadFile(dir / "out"), "old");
    terminal.Keys({"n"});
    EXPECT_EQ(terminal.WaitForExit(), 2);  // nothing converted
    EXPECT_EQ(RowsOf(terminal.Screen())[6], "Output file exist! Replace? [Y/N] N");
    EXPECT_EQ(ReadFile(dir / "out"), "old");
  }
}

TEST(WindowsScreen, TheAnswerNLeavesTheOutput) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Put(dir.path(), "in", "new");
  Put(dir.path(), "out", "old");
  Terminal terminal(dir.path(), OnThePane(Program::kFenwold, "in out"));
  ASSERT_TRUE(WaitForKeyboard(terminal, "Replace? [Y/N]"));
  terminal.Keys({"n"});
  EXPECT_EQ(terminal.WaitForExit(), 2);
  EXPECT_EQ(RowsOf(terminal.Screen())[6], "Output file exist! Replace? [Y/N] N");
  EXPECT_EQ(ReadFile(dir / "out"), "old");
}

// Output past the window's last row scrolls the rows above the bottom row only: a name of 1500
// bytes echoed fills more rows than the window has. The cursor is visible again after the end,
// at column 1 of the row after the last line.
TEST(WindowsScreen, TheBottomRowIsNeverWrittenAndTheCursorComesBack) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Terminal terminal(dir.path(), OnThePane(Program::kFenwold, std::string(1500, 'x') + " out"));
  EXPECT_EQ(terminal.WaitForExit(), 1);
  const std::vector<std::string> rows = RowsOf(terminal.Screen());
  ASSERT_EQ(rows.size(), 25u);
  // "InFile:  " and the name: 1509 characters, so 69 on the last of their rows.
  EXPECT_EQ(rows[17], std::string(69, 'X'));
  EXPECT_EQ(rows[18], "OutFile: OUT");
  EXPECT_EQ(rows[20], "Can't open input file!");
  EXPECT_EQ(rows[21], "Error 53: File not found");
  EXPECT_EQ(rows[22], "");
  EXPECT_EQ(rows[23], "");  // the window's last row, where the cursor is
  EXPECT_EQ(rows[24], "");  // the bottom row, never written
  EXPECT_EQ(terminal.Show("#{cursor_x},#{cursor_y} #{cursor_flag}"), "0,23 1");
}

// The console as the output (CON, CONOUT$, the console device CONS:), answered Y: the converted
// text goes on below the answer's empty line, "Success!" on a row of its own below the text, the
// cursor below that. Read back from the console's screen buffer (console_rows.exe), where wine's
// console keeps what the programs wrote, and from the pane it draws.
TEST(WindowsScreen, TheConsoleAsTheOutputGoesOnBelowTheLines) {
  SKIP_WITHOUT_WINDOWS_RUN();
  for (const std::string name : {"CON", "CONOUT$", "CONS:"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    Put(dir.path(), "r.1251", "first line\r\nsecond line\r\n");
    Terminal terminal(dir.path(), "clear; exec " + ShellQuote(kWine) + " " +
                                      ShellQuote(WINDOWS_CONSOLE_ROWS_PATH) + " rows.txt " +
                                      ShellQuote(kWindowsMarrish) + " r.1251 " + ShellQuote(name));
    // The system's console is there, and asks; the console device is the program's own.
    const bool asks = name != "CONS:";
    if (asks) {
      ASSERT_TRUE(WaitForKeyboard(terminal, "Replace? [Y/N]")) << terminal.Screen();
      terminal.Keys({"y"});
    }
    EXPECT_EQ(terminal.WaitForExit(), 0) << terminal.Screen();
    std::vector<std::string> expected = {
        "Korvida - Sedrano 1.00", kAuthorshipUtf8, "", "InFile:  R.1251", "OutFile: " + name, "",
    };
    if (asks) expected.insert(expected.end(), {"Output file exist! Replace? [Y/N] Y", ""});
    expected.insert(expected.end(), {"first line", "second line", "Success!", ""});
    std::vector<std::string> buffer = RowsOf(ReadFile(dir / "rows.txt"));
    buffer.resize(expected.size());
    EXPECT_EQ(buffer, expected) << ReadFile(dir / "rows.txt");
    std::vector<std::string> pane = RowsOf(terminal.Screen());
    pane.resize(expected.size());
    EXPECT_EQ(pane, expected) << terminal.Screen();
  }
}

// Typed in cmd.exe, a command line that wraps onto a second row: the program starts on the row
// below it, the banner's empty line in its place. Read back from the console's screen buffer,
// since wine's console may draw these rows over one another on the terminal (docs/windows.md).
TEST(WindowsScreen, AProgramStartsBelowACommandLineThatWrapped) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Put(dir.path(), "in", "text");
  Terminal terminal(dir.path(), "clear; exec " + ShellQuote(kWine) + " cmd");
  ASSERT_TRUE(WaitForKeyboard(terminal, ">"));
  const std::string command = WindowsName(WINDOWS_CONSOLE_ROWS_PATH) + " rows.txt " +
                              WindowsName(kWindowsFenwold) + " in out";
  ASSERT_GT(command.size(), 80u);
  terminal.Keys({"-l", command});
  terminal.Keys({"Enter"});
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(dir / "rows.txt"); }));
  RunCommand({"sleep", "0.3"});
  terminal.Keys({"-l", "exit"});
  terminal.Keys({"Enter"});
  const std::vector<std::string> rows = RowsOf(ReadFile(dir / "rows.txt"));
  const std::vector<std::string> expected = {
      "Korvida - Lintaro 1.00", kAuthorshipUtf8, "", "InFile:  IN", "OutFile: OUT", "", "Success!"};
  const auto banner = std::find(rows.begin(), rows.end(), expected.front());
  ASSERT_NE(banner, rows.end()) << ReadFile(dir / "rows.txt");
  ASSERT_NE(banner, rows.begin()) << ReadFile(dir / "rows.txt");
  // The rows above the banner, from the prompt's, hold the command: more than one row, since it
  // wrapped (where it wraps depends on the length of the paths). Blanks are left out of the
  // comparison, since a row that ends at a blank is read back without it.
  const auto prompt =
      std::find_if(std::make_reverse_iterator(banner), rows.rend(),
                   [](const std::string& row) { return row.find('>') != row.npos; });
  ASSERT_NE(prompt, rows.rend()) << ReadFile(dir / "rows.txt");
  const auto command_start = std::prev(prompt.base());
  EXPECT_GE(banner - command_start, 2) << ReadFile(dir / "rows.txt");
  const auto without_blanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  std::string typed;
  for (auto row = command_start; row != banner; ++row) typed += *row;
  EXPECT_TRUE(without_blanks(typed).ends_with(without_blanks(command)))
      << ReadFile(dir / "rows.txt");
  ASSERT_GE(rows.end() - banner, 7);
  EXPECT_EQ(std::vector<std::string>(banner, banner + 7), expected) << ReadFile(dir / "rows.txt");
}

// The console host's own tests need a console, which wine gives a program on a terminal; their
// report goes to a file, since the console is what they test.
TEST(WindowsScreen, TheConsoleHostTestsPassOnAConsole) {
  SKIP_WITHOUT_WINDOWS_RUN();
  TempDir dir;
  Terminal terminal(dir.path(), "clear; exec " + ShellQuote(kWine) + " " +
                                    ShellQuote(WINDOWS_CONSOLE_TEST_PATH) +
                                    " --gtest_color=no --gtest_output=xml:report.xml");
  EXPECT_EQ(terminal.WaitForExit(), 0) << terminal.Screen();
  const std::string report = ReadFile(dir / "report.xml");
  EXPECT_NE(report.find("tests=\"5\" failures=\"0\""), std::string::npos) << report;
  EXPECT_EQ(report.find("result=\"skipped\""), std::string::npos) << report;
}

// What objdump -p says of a Windows program: the header's fields by name, and the functions it
// imports from each DLL.
struct PeFacts {
  std::map<std::string, std::string> header;
  std::map<std::string, std::set<std::string>> imports;
};

PeFacts FactsOf(const std::string& exe) {
  const RunResult dump = RunCommand({MINGW_OBJDUMP, "-p", exe});
  EXPECT_EQ(dump.status, 0) << dump.err;
  PeFacts facts;
  std::istringstream lines(dump.out);
  std::string dll;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t dll_at = line.find("DLL Name: ");
    if (dll_at != std::string::npos) {
      dll = line.substr(dll_at + 10);
      facts.imports[dll];
      continue;
    }
    if (line.empty()) {
      dll.clear();
      continue;
    }
    std::istringstream words(line);
    if (!dll.empty() && line[0] == '\t') {
      // "\t<vma>\t<hint> <name>" under its DLL's name
      std::string vma, hint, name;
      if (words >> vma >> hint >> name && vma != "vma:") facts.imports[dll].insert(name);
    } else if (line[0] != '\t') {
      std::string key, value;
      if (words >> key >> value) facts.header.emplace(key, value);
    }
  }
  return facts;
}

// The oldest Windows the programs support, as the reference names it and as the PE header
// numbers it (the subsystem and system versions).
const std::string kMinimumWindows = "Windows Vista";
const std::map<std::string, std::pair<int, int>> kWindowsVersions = {
    {"Windows 2000", {5, 0}}, {"Windows XP", {5, 1}}, {"Windows Vista", {6, 0}},
    {"Windows 7", {6, 1}},    {"Windows 8", {6, 2}},  {"Windows 8.1", {6, 3}},
    {"Windows 10", {10, 0}}};

// The committed list of a DLL's functions, each with the Windows its documentation names.
std::map<std::string, std::string> DocumentedFunctions(std::string dll) {
  std::transform(dll.begin(), dll.end(), dll.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::istringstream lines(
      ReadFile(fs::path(WINDOWS_IMPORTS_DIR) / (fs::path(dll).stem().string() + ".txt")));
  std::map<std::string, std::string> functions;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, version, word;
    words >> name;
    while (words >> word) version += (version.empty() ? "" : " ") + word;
    functions.emplace(name, version);
  }
  return functions;
}

const std::vector<std::string> kWindowsPrograms = {kWindowsFenwold, kWindowsMarrish};

TEST(WindowsPrograms, ImportOnlySystemLibraries) {
  SKIP_WITHOUT_WINDOWS_RUN();
  for (const std::string& exe : kWindowsPrograms) {
    std::set<std::string> libraries;
    for (const auto& [dll, functions] : FactsOf(exe).imports) libraries.insert(dll);
    EXPECT_EQ(libraries, (std::set<std::string>{"KERNEL32.dll", "msvcrt.dll"})) << exe;
  }
}

TEST(WindowsPrograms, TheHeaderAsksForTheMinimumWindows) {
  SKIP_WITHOUT_WINDOWS_RUN();
  const auto [major, minor] = kWindowsVersions.at(kMinimumWindows);
  for (const std::string& exe : kWindowsPrograms) {
    const PeFacts facts = FactsOf(exe);
    for (const std::string field : {"Subsystem", "OSystem"}) {
      EXPECT_EQ(facts.header.at("Major" + field + "Version"), std::to_string(major)) << exe;
      EXPECT_EQ(facts.header.at("Minor" + field + "Version"), std::to_string(minor)) << exe;
    }
    EXPECT_EQ(facts.header.at("Subsystem"), "00000003") << exe << ": not a console program";
  }
}

// Every imported function is in the committed list of its DLL, documented for a Windows no newer
// than the one the header asks for.
TEST(WindowsPrograms, EveryImportIsDocumentedForTheMinimumWindows) {
  SKIP_WITHOUT_WINDOWS_RUN();
  for (const std::string& exe : kWindowsPrograms) {
    const PeFacts facts = FactsOf(exe);
    const std::pair<int, int> asked = {std::stoi(facts.header.at("MajorSubsystemVersion")),
                                       std::stoi(facts.header.at("MinorSubsystemVersion"))};
    for (const auto& [dll, functions] : facts.imports) {
      const std::map<std::string, std::string> documented = DocumentedFunctions(dll);
      for (const std::string& function : functions) {
        const auto entry = documented.find(function);
        if (entry == documented.end()) {
          ADD_FAILURE() << exe << " imports " << dll << " " << function
                        << ", which is not in packaging/windows-imports/";
          continue;
        }
        ASSERT_TRUE(kWindowsVersions.contains(entry->second)) << entry->second;
        EXPECT_LE(kWindowsVersions.at(entry->second), asked)
            << exe << " imports " << function << ", documented from " << entry->second;
      }
    }
  }
}

// The application manifest, resource 1 of type 24 (RT_MANIFEST): the programs are aware of long
// paths and declare every Windows from the minimum on as supported. The identifiers are those
// Windows gives its versions in manifests.
TEST(WindowsPrograms, TheManifestDeclaresLongPathsAndTheSupportedWindows) {
  SKIP_WITHOUT_WINDOWS_RUN();
  const std::set<std::string> supported = {
      "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Windows Vista
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
  };
  for (const std::string& exe : kWindowsPrograms) {
    const std::string dump = RunCommand({MINGW_OBJDUMP, "-p", exe}).out;
    const std::size_t type = dump.find("Entry: ID: 0x000018");
    ASSERT_NE(type, std::string::npos) << exe << ": no manifest resource";
    EXPECT_EQ(dump.find("Entry: ID: ", type + 1), dump.find("Entry: ID: 0x000001", type + 1))
        << exe << ": the manifest is not resource 1";
    const std::string bytes = ReadFile(exe);
    const std::size_t begin = bytes.find("<assembly ");
    const std::size_t end = bytes.find("</assembly>");
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end) << exe;
    const std::string manifest = bytes.substr(begin, end - begin);
    EXPECT_NE(manifest.find("xmlns:ws2=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\""),
              std::string::npos);
    EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos)
        << exe;
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos)
        << exe;
    std::set<std::string> declared;
    for (std::size_t at = manifest.find("<supportedOS Id=\""); at != std::string::npos;
         at = manifest.find("<supportedOS Id=\"", at + 1)) {
      const std::size_t id = at + std::string_view("<supportedOS Id=\"").size();
      declared.insert(manifest.substr(id, manifest.find('"', id) - id));
    }
    EXPECT_EQ(declared, supported) << exe;
  }
}

// Address space layout randomisation (the image may be loaded anywhere, and keeps the
// relocations for it), data execution prevention, and for a 64-bit program the whole 64-bit
// address space to randomise in.
TEST(WindowsPrograms, LoadAtRandomAddressesWithDataNeverExecuted) {
  SKIP_WITHOUT_WINDOWS_RUN();
  constexpr unsigned long kHighEntropyVa = 0x20, kDynamicBase = 0x40, kNxCompat = 0x100;
  const unsigned long wanted = kDynamicBase | kNxCompat |
                               (std::string(WINDOWS_ARCHITECTURE) == "x86_64" ? kHighEntropyVa : 0);
  for (const std::string& exe : kWindowsPrograms) {
    const PeFacts facts = FactsOf(exe);
    const unsigned long characteristics =
        std::stoul(facts.header.at("DllCharacteristics"), nullptr, 16);
    EXPECT_EQ(characteristics & wanted, wanted) << exe << std::hex << ": " << characteristics;
    const RunResult dump = RunCommand({MINGW_OBJDUMP, "-p", exe});
    EXPECT_EQ(dump.out.find("relocations stripped"), std::string::npos) << exe;
  }
}

}  // namespace
}  // namespace e2e
