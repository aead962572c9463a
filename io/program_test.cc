// The frame of a run as a process: its exit status, the report of a failure nothing guards,
// exhausted memory, broken pipes, the command tail, the files closed at the end. Each run is a
// forked child with its standard output in a file.

#include "io/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <new>
#include <source_location>
#include <string>

#include "io/byte_string_test_helper.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/files.h"
#include "io/files_test_helper.h"
#include "test_support/process.h"

namespace io {
namespace {

using test_support::RunInChild;
using testing::NameOf;
using testing::ReadWholeFile;
using testing::TempDir;

class ProcessTest : public ::testing::Test {
 protected:
  // Runs RunProgram(arguments, body) in a child, its standard input empty and its standard
  // output kept in `out_`; the exit status.
  int Run(std::vector<std::string> arguments, int (*body)(), const std::string& input = "") {
    testing::WriteWholeFile(in_, ByteString(input));
    return RunInChild([&] {
      const int null = ::open(in_.c_str(), O_RDONLY);
      const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (null < 0 || out < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0) return 201;
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      RunProgram(static_cast<int>(arguments.size()), argv.data(), body);
    });
  }
  std::string Output() const { return std::string(ReadWholeFile(out_).view()); }

  TempDir dir_;
  const std::filesystem::path in_ = dir_.path() / "stdin";
  const std::filesystem::path out_ = dir_.path() / "stdout";
};

// For the bodies, which take no arguments.
std::filesystem::path shared_path;

TEST_F(ProcessTest, TheStatusOfTheBodyIsTheExitStatus) {
  EXPECT_EQ(Run({"program"}, [] { return 0; }), 0);
  EXPECT_EQ(Run({"program"}, [] { return 3; }), 3);
  EXPECT_EQ(Output(), "");
}

TEST_F(ProcessTest, TheEndOfRedirectedInputAtAKeyPollEndsTheRunWithStatus2) {
  EXPECT_EQ(Run({"program"},
                [] {
                  WriteText(ByteString("prompt "));
                  PollKey();
                  WriteLine(ByteString("not reached"));
                  return 9;
                }),
            2);
  EXPECT_EQ(Output(), "prompt ");
}

TEST_F(ProcessTest, TheCommandTailJoinsTheArgumentsWithSingleBlanks) {
  EXPECT_EQ(Run({"program", "a.txt", "", "b  c"},
                [] {
                  WriteText(CommandTail());
                  return 0;
                }),
            0);
  EXPECT_EQ(Output(), "a.txt  b  c");
  EXPECT_EQ(Run({"program"},
                [] {
                  WriteText(ByteString("["));
                  WriteText(CommandTail());
                  WriteText(ByteString("]"));
                  return 0;
                }),
            0);
  EXPECT_EQ(Output(), "[]");
}

TEST_F(ProcessTest, TheEndOfARunClosesItsFiles) {
  shared_path = dir_.path() / "left open";
  EXPECT_EQ(Run({"program"},
                [] {
                  const FileNumber out = FreeFileNumber();
                  OpenFile(NameOf(shared_path), out, kDefaultRecordLength, FileMode::kOutput);
                  PrintToFile(out, ByteString("waiting"));
                  return 0;
                }),
            0);
  EXPECT_EQ(ReadWholeFile(shared_path), ByteString("waiting"));
}

// A run begun with standard input and output closed: its files must not take their
// descriptors, or a console line written while the output is open (a failure report) would
// land in the output among its bytes.
TEST_F(ProcessTest, FilesNeverTakeTheDescriptorsOfClosedStandardStreams) {
  shared_path = dir_.path() / "output";
  testing::WriteWholeFile(in_, ByteString("input"));
  EXPECT_EQ(RunInChild([&]() -> int {
              ::close(STDIN_FILENO);
              ::close(STDOUT_FILENO);
              char program[] = "program";
              char* argv[] = {program, nullptr};
              RunProgram(1, argv, [] {
                ContinueOnError step;
                step([] {
                  OpenFile(NameOf(shared_path.parent_path() / "stdin"), 1, kDefaultRecordLength,
                           FileMode::kInput);
                  OpenFile(NameOf(shared_path), 2, kDefaultRecordLength, FileMode::kOutput);
                  PrintToFile(2, ByteString("data"));
                  FileLength(2);  // written out, the cut done
                });
                WriteLine(ByteString("a console line"));
                return CurrentErrorCode() == 0 ? 0 : 1;
              });
            }),
            0);
  EXPECT_EQ(ReadWholeFile(shared_path), ByteString("data"));
}

TEST_F(ProcessTest, AnUnguardedFailureReportsItsPlaceClosesTheFilesAndExitsWith255) {
  shared_path = dir_.path() / "left open";
  EXPECT_EQ(Run({"program"},
                [] {
                  const FileNumber out = FreeFileNumber();
                  OpenFile(NameOf(shared_path), out, kDefaultRecordLength, FileMode::kOutput);
                  PrintToFile(out, ByteString("waiting"));
                  WriteText(ByteString("before"));
                  OpenFile(NameOf(shared_path / "missing" / "x"), FreeFileNumber(),
                           kDefaultRecordLength, FileMode::kInput);
                  WriteLine(ByteString("not reached"));
                  return 0;
                }),
            255);
  const std::string output = Output();
  EXPECT_EQ(output.rfind("before\r\nPath not found in module FILES at line ", 0), 0u) << output;
  EXPECT_EQ(output.substr(output.size() - 2), "\r\n") << output;
  EXPECT_EQ(ReadWholeFile(shared_path), ByteString("waiting"));
}

TEST_F(ProcessTest, AFailureWhileTheOnlyHandlerRunsIsUnguarded) {
  EXPECT_EQ(Run({"program"},
                [] {
                  return WithLocalFailureHandler(
                      [] {
                        Fail(kFileNotFound);
                        return 0;
                      },
                      []() -> int { Fail(kPathFileAccessError); });
                }),
            255);
  EXPECT_EQ(Output().rfind("\r\nPath/File access error in module PROGRAM_TEST at line ", 0), 0u)
      << Output();
}

TEST_F(ProcessTest, AGuardedFailureEndsTheRunNormally) {
  EXPECT_EQ(Run({"program"},
                [] {
                  ContinueOnError step;
                  step([] { ProbeFile(ByteString("")); });
                  return CurrentErrorCode() == kBadFileNameOrNumber ? 0 : 1;
                }),
            0);
  EXPECT_EQ(Output(), "");
}

TEST_F(ProcessTest, TheKeyboardDeviceReadsRedirectedInputAndTheConsoleDeviceWritesBytesAsTheyAre) {
  EXPECT_EQ(Run(
                {"program"},
                [] {
                  const FileNumber keyboard = FreeFileNumber();
                  OpenFile(ByteString("KYBD:"), keyboard, kDefaultRecordLength, FileMode::kInput);
                  const FileNumber console = FreeFileNumber();
                  OpenFile(ByteString("cons:"), console, kDefaultRecordLength, FileMode::kOutput);
                  ByteString keys;
                  for (const std::int32_t count : {3, 1, 4}) {
                    ReadBytes(count, keyboard, keys);
                    PrintToFile(console, keys);
                    PrintToFile(console, ByteString("|"));
                  }
                  ReadBytes(2, keyboard, keys);  // only one byte is left: the run ends
                  PrintToFile(console, ByteString("not reached"));
                  return 1;
                },
                std::string("ab\x1A\0\r\ncdZ", 9)),
            2);
  EXPECT_EQ(Output(), std::string("ab\x1A|\0|\r\ncd|", 11));
}

TEST_F(ProcessTest, TheScreenDeviceWritesThroughTheConsole) {
  EXPECT_EQ(Run({"program"},
                [] {
                  const FileNumber screen = FreeFileNumber();
                  OpenFile(ByteString("SCRN:"), screen, kDefaultRecordLength, FileMode::kOutput);
                  PrintToFile(screen, ByteString("on the screen"));
                  WriteLine(ByteString("!"));
                  return 0;
                }),
            0);
  EXPECT_EQ(Output(), "on the screen!\r\n");
}

// More than any machine has: every allocation of it fails.
constexpr std::size_t kImpossibleSize = std::numeric_limits<std::size_t>::max() / 4;

// The place of the mark in the body below, which the report must name.
const std::source_location kBodyPlace = std::source_location::current();

// After the start, exhausted memory outside the guards is an ordinary unguarded failure: the
// report names the procedure that ran out (its mark), not the handler, and the open files are
// closed with their waiting bytes written.
TEST_F(ProcessTest, ExhaustedMemoryOutsideTheGuardsIsTheUnguardedFailureOfItsPlace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer ends a run whose allocation fails by itself";
#endif
  shared_path = dir_.path() / "left open";
  EXPECT_EQ(Run({"program"},
                [] {
                  const ProcedureMark here(kBodyPlace);
                  const FileNumber out = FreeFileNumber();
                  OpenFile(NameOf(shared_path), out, kDefaultRecordLength, FileMode::kOutput);
                  PrintToFile(out, ByteString("waiting"));
                  char* volatile bytes = new char[kImpossibleSize];
                  bytes[0] = 1;
                  return static_cast<int>(bytes[kImpossibleSize - 1]);
                }),
            255);
  EXPECT_EQ(Output(), "\r\nOut of memory in module PROGRAM_TEST at line " +
                          std::to_string(kBodyPlace.line()) + "\r\n");
  EXPECT_EQ(ReadWholeFile(shared_path), ByteString("waiting"));
}

// Inside a guarded step, exhausted memory is a failure like any other, with code 7: the step is
// abandoned and the run goes on; a local handler's failure path runs and clears the code.
TEST_F(ProcessTest, ExhaustedMemoryInAGuardedStepIsError7) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer ends a run whose allocation fails by itself";
#endif
  EXPECT_EQ(Run({"program"},
                [] {
                  const bool handled = WithLocalFailureHandler(
                      [] {
                        char* volatile bytes = new char[kImpossibleSize];
                        return bytes == nullptr;
                      },
                      [] { return CurrentErrorCode() == kOutOfMemory; });
                  if (!handled || CurrentErrorCode() != 0) return 1;
                  ContinueOnError step;
                  step([] {
                    char* volatile bytes = new char[kImpossibleSize];
                    bytes[0] = 1;
                  });
                  if (CurrentErrorCode() != kOutOfMemory) return 2;
                  WriteLine(ByteString("after"));
                  return 0;
                }),
            0);
  EXPECT_EQ(Output(), "after\r\n");
}

TEST_F(ProcessTest, AWriteToAPipeNothingReadsIsAFailureNotTheEnd) {
  EXPECT_EQ(Run({"program"},
                [] {
                  int ends[2];
                  if (::pipe(ends) != 0) return 2;
                  ::close(ends[0]);
                  ContinueOnError step;
                  const FileNumber out = FreeFileNumber();
                  step([&] {
                    OpenFile(ByteString("/proc/self/fd/" + std::to_string(ends[1])), out,
                             kDefaultRecordLength, FileMode::kOutput);
                  });
                  step([&] { PrintToFile(out, ByteString("x")); });
                  step([&] { CloseFile(out); });
                  return CurrentErrorCode() == kDeviceIoError ? 0 : 1;
                }),
            0);
}

}  // namespace
}  // namespace io
