// The banner, the usage text, the command line and the echo lines, with redirected output.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_helper.h"

namespace e2e {
namespace {

struct Program {
  std::string (*path)();
  std::string_view title_word;
  std::string (*usage)(std::string_view shown_name);
  std::string_view name;
};

const Program kFenwold = {&FenwoldPath, "Lintaro", &FenwoldUsage, "fenwold"};
const Program kMarrish = {&MarrishPath, "Sedrano", &MarrishUsage, "marrish"};

// The files of a folder, by name.
std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Usage, EmptyCommandLineWritesBannerAndUsageOnly) {
  for (const Program& program : {kFenwold, kMarrish}) {
    SCOPED_TRACE(program.title_word);
    const RunResult run = RunCommand({program.path()});
    EXPECT_EQ(run.out, Banner(program.title_word) + program.usage(program.name));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 2);
  }
}

TEST(Usage, TheBannerLinesHaveTheirExactBytes) {
  const RunResult run = RunCommand({FenwoldPath()});
  const std::string authorship = kAuthorshipCp866;
  ASSERT_EQ(authorship.size(), 76u);
  EXPECT_TRUE(run.out.starts_with("Korvida - Lintaro 1.00\r\n" + authorship + "\r\n\r\nUsage: "));
}

// --help and --version as the only argument are requests that are met (status 0): the usage
// text after the banner, and one line of the name and the version without it. Every other word
// alone, the short forms and other cases included, is one name: the usage text, status 2. No
// file is made either way.
TEST(Usage, HelpAndVersionAloneAreAnsweredWithStatusZero) {
  struct Case {
    std::vector<std::string> args;
    bool version;
    int status;
  };
  const std::vector<Case> cases = {
      {{"--help"}, false, 0}, {{"--version"}, true, 0},   {{"  --help "}, false, 0},
      {{"-h"}, false, 2},     {{"-V"}, false, 2},         {{"-?"}, false, 2},
      {{"--HELP"}, false, 2}, {{"--versions"}, false, 2}, {{"--help", "--version", "x"}, false, 2},
  };
  for (const Program& program : {kFenwold, kMarrish}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.args));
      TempDir dir;
      std::vector<std::string> argv = {program.path()};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const RunResult run = RunCommand(argv, {.cwd = dir.path()});
      EXPECT_EQ(run.out, c.version ? std::string(program.name) + " 1.00\r\n"
                                   : Banner(program.title_word) + program.usage(program.name));
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
    }
  }
}

// Command lines that are not exactly two names: the usage text, and no file is made or changed.
TEST(Usage, AnythingButTwoNamesGivesTheUsageText) {
  const std::vector<std::vector<std::string>> tails = {
      {""},
      {"   "},
      {"", "", ""},
      {"in.txt"},
      {"  in.txt  "},
      {"in.txt", "out.txt", "third.txt"},
      {"in.txt out.txt third.txt"},
      {"in.txt\tout.txt"},
      {"in.txt\rout.txt"},
      {"in.txt", "\rout.txt"},
  };
  for (const Program& program : {kFenwold, kMarrish}) {
    for (const std::vector<std::string>& tail : tails) {
      TempDir dir;
      WriteFile(dir / "in.txt", "text");
      std::vector<std::string> argv = {program.path()};
      argv.insert(argv.end(), tail.begin(), tail.end());
      const RunResult run = RunCommand(argv, {.cwd = dir.path()});
      SCOPED_TRACE(testing::PrintToString(tail));
      EXPECT_EQ(run.out, Banner(program.title_word) + program.usage(program.name));
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"in.txt"});
      EXPECT_EQ(ReadFile(dir / "in.txt"), "text");
    }
  }
}

std::string ConvertedRun(std::string_view title_word, std::string_view shown_input,
                         std::string_view shown_output) {
  return Banner(title_word) + Lines({"InFile:  " + std::string(shown_input),
                                     "OutFile: " + std::string(shown_output), "", "Success!", ""});
}

// Two names in any of the forms the command text allows: the names are echoed upper-cased,
// and the files are opened as typed.
TEST(CommandLine, TwoNamesAreSplitAtAnyRunOfBlanks) {
  struct Case {
    std::vector<std::string> args;
    std::string_view input;
    std::string_view output;
  };
  const std::vector<Case> cases = {
      {{"a.txt", "b.txt"}, "a.txt", "b.txt"},
      {{"  a.txt    b.txt  "}, "a.txt", "b.txt"},
      {{"", "", "a.txt", "", "", "", "b.txt", "", ""}, "a.txt", "b.txt"},
      {{"a.txt", "b.txt\rc.txt"}, "a.txt", "b.txt"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / std::string(c.input), "Abc");
    const RunResult run = RunCommand(
        [&] {
          std::vector<std::string> argv = {FenwoldPath()};
          argv.insert(argv.end(), c.args.begin(), c.args.end());
          return argv;
        }(),
        {.cwd = dir.path()});
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string shown_input(c.input);
    std::string shown_output(c.output);
    for (std::string* name : {&shown_input, &shown_output}) {
      for (char& ch : *name) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      }
    }
    EXPECT_EQ(run.out, ConvertedRun("Lintaro", shown_input, shown_output));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(dir / std::string(c.output)), "Abc");
  }
}

// A tab is a byte of a name, not a separator: the names keep it (two names, not four), and
// their echo lines show it as '?', as every control byte.
TEST(CommandLine, TabsBelongToTheNames) {
  TempDir dir;
  const RunResult run = RunCommand({FenwoldPath(), "a.txt\t", "\tb.txt"}, {.cwd = dir.path()});
  EXPECT_TRUE(
      run.out.starts_with(Banner("Lintaro") + Lines({"InFile:  A.TXT?", "OutFile: ?B.TXT", ""})))
      << run.out;
}

// Names differ from their echo: they are opened as typed, so two names that differ only in
// case are two files.
TEST(CommandLine, NamesAreOpenedAsTyped) {
  TempDir dir;
  WriteFile(dir / "Report.txt", "lower");
  const RunResult run =
      RunCommand({FenwoldPath(), "Report.txt", "REPORT.TXT"}, {.cwd = dir.path()});
  EXPECT_EQ(run.out, ConvertedRun("Lintaro", "REPORT.TXT", "REPORT.TXT"));
  EXPECT_EQ(ReadFile(dir / "Report.txt"), "lower");
  EXPECT_EQ(ReadFile(dir / "REPORT.TXT"), "lower");

  const RunResult missing =
      RunCommand({FenwoldPath(), "report.txt", "out.txt"}, {.cwd = dir.path()});
  EXPECT_EQ(missing.out,
            Banner("Lintaro") + Lines({"InFile:  REPORT.TXT", "OutFile: OUT.TXT", "",
                                       "Can't open input file!", "Error 53: File not found", ""}));
  EXPECT_EQ(missing.status, 1);
}

// The echo shows a name in cp866, decoded from the locale's charset: Cyrillic letters keep
// their case, a character cp866 lacks and a byte that does not decode become '?'.
TEST(CommandLine, EchoLinesShowNamesInCp866) {
  struct Case {
    std::string name;   // as typed, UTF-8
    std::string shown;  // cp866
  };
  const std::vector<Case> cases = {
      // "отчёт.txt"
      {"\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt", "\xAE\xE2\xE7\xF1\xE2.TXT"},
      // "Итог-€.txt": the euro sign is not in cp866.
      {"\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3-\xE2\x82\xAC.txt", "\x88\xE2\xAE\xA3-?.TXT"},
      // A byte that is not UTF-8.
      {"bad\xFFname", "BAD?NAME"},
      // Box drawing "│" (U+2502) is cp866 0xB3.
      {"a\xE2\x94\x82z", "A\xB3Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / c.name, "x");
    const RunResult run = RunCommand({MarrishPath(), c.name, c.name + ".out"}, {.cwd = dir.path()});
    EXPECT_EQ(run.out, ConvertedRun("Sedrano", c.shown, c.shown + ".OUT"));
    EXPECT_EQ(ReadFile(dir / (c.name + ".out")), "x");
  }
}

// Echo lines of 80 bytes, which exactly fill a line, and of 81: redirected, each stays one line
// with its CR LF and nothing before it.
TEST(CommandLine, EchoLinesOfAFullLineAndMoreStayOneLine) {
  for (const std::size_t length : {71u, 72u}) {  // after the nine bytes of "InFile:  "
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'a') + ".txt";
    const std::string shown = std::string(length - 4, 'A') + ".TXT";
    TempDir dir;
    WriteFile(dir / name, "x");
    const RunResult run = RunCommand({FenwoldPath(), name, name + "2"}, {.cwd = dir.path()});
    EXPECT_EQ(run.out, Banner("Lintaro") + "InFile:  " + shown + "\r\nOutFile: " + shown +
                           "2\r\n\r\nSuccess!\r\n\r\n");
    EXPECT_EQ(run.status, 0);
  }
}

}  // namespace
}  // namespace e2e
