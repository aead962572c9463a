#ifndef TESTS_TEST_HELPER_H_
#define TESTS_TEST_HELPER_H_

// What the whole-program tests expect of the two programs: their paths, their fixed texts,
// sample inputs and the recoding that their outputs must show, written out here as data so
// that no expectation comes from the code under test. Running them (processes, files, a
// terminal) is the test-support library's.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support/files.h"
#include "test_support/process.h"
#include "test_support/quote.h"
#include "test_support/terminal.h"

namespace e2e {

using test_support::ReadFile;
using test_support::RunCommand;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::ShellQuote;
using test_support::TempDir;
using test_support::Terminal;
using test_support::WaitForFileEnding;
using test_support::WriteFile;

// The built programs.
std::string FenwoldPath();
std::string MarrishPath();

// One of the two programs, for the tests that run the same command with this build's program
// and with one of another host or processor.
enum class Program { kFenwold, kMarrish };

// The command that runs this build's `program` with `args`.
std::vector<std::string> BuiltCommand(Program program, const std::vector<std::string>& args);

// A redirected run to make alike with two builds of a program: what it is (for the trace), the
// program and its arguments, what is put in its fresh folder first, and its standard input.
struct Scenario {
  std::string what;
  Program program;
  std::vector<std::string> args;
  std::function<void(const std::filesystem::path&)> set_up = [](const std::filesystem::path&) {};
  std::optional<std::string> stdin_bytes{};
};

// Every file under `dir` with its bytes, sorted by name; folders as names ending in '/'.
std::vector<std::pair<std::string, std::string>> FilesIn(const std::filesystem::path& dir);

// The sh command that runs `argv` in place of the shell: "exec" and the quoted words.
std::string Exec(const std::vector<std::string>& argv);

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

// The usage text of fenwold and of marrish, redirected, with the program's name as the usage
// shows it: "fenwold" and "marrish" on POSIX, "FENWOLD.EXE" and "MARRISH.EXE" on Windows.
std::string FenwoldUsage(std::string_view shown_name = "fenwold");
std::string MarrishUsage(std::string_view shown_name = "marrish");

// Types `key` (y or n) at the replace prompt on `terminal`'s screen, again and again until the
// screen shows the answer after the prompt; false after the hang limit.
bool AnswerOnScreen(Terminal& terminal, const std::string& key);

// Every row of a terminal's screen as text (Terminal::Screen), trailing blanks dropped.
std::vector<std::string> RowsOf(const std::string& screen);

// `size` bytes that cover every byte value but 0x1A, in a fixed pseudo-random order.
std::string SampleBytes(std::size_t size);

// What the programs must make of `bytes`: cp866 into windows-1251 (fenwold) and back
// (marrish), byte by byte through the published grids, written out in test_helper.cc.
std::string ToWin1251(std::string_view bytes);
std::string ToCp866(std::string_view bytes);

}  // namespace e2e

#endif  // TESTS_TEST_HELPER_H_
