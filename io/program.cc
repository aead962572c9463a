#include "io/program.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "io/console.h"
#include "io/files.h"
#include "io/host/process.h"
#include "io/host/terminal.h"

namespace io {
namespace {

ByteString command_tail;

// Memory held back from the start so that the report of exhausted memory can still be made.
std::unique_ptr<char[]> memory_reserve;
constexpr std::size_t kMemoryReserveSize = 64 * 1024;

// The run's ends close the files without a guard of their own; a failing close is not
// reported there.
void CloseEveryFileQuietly() {
  ContinueOnError quietly;
  quietly([] { CloseAllFiles(); });
}

[[noreturn]] void EndProgram(int status) {
  ClearErrorCode();
  CloseEveryFileQuietly();
  ConsoleExit();
  std::exit(status);
}

// The module of a place in the sources: its file's stem, upper-cased ("FILES").
std::string ModuleName(const std::source_location& where) {
  std::string module = std::filesystem::path(where.file_name()).stem().string();
  for (char& c : module) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return module;
}

void WriteUnguardedReport(ErrorCode code, const std::source_location& where) {
  WriteLine({});
  std::string line(ErrorText(code).view());
  line += " in module " + ModuleName(where) + " at line " + std::to_string(where.line());
  WriteLine(ByteString(line));
}

// Exhausted memory: reported at once, without closing files. The terminal is still restored,
// so that the user's shell is not left in raw mode.
[[noreturn]] void OutOfMemory() {
  // The report itself needs a little memory, which the reserve gives back. Without the reserve
  // (memory ran out before it was set aside, or again during the report) the fixed text goes
  // straight to standard output, which needs none.
  static bool reporting = false;
  if (reporting || !memory_reserve) {
    host::WriteOutput("\r\nOut of memory in module PROGRAM\r\n");
    std::_Exit(255);
  }
  reporting = true;
  memory_reserve.reset();
  constexpr ErrorCode kOutOfMemory = 7;
  WriteUnguardedReport(kOutOfMemory, std::source_location::current());
  ConsoleExit();
  std::exit(255);
}

}  // namespace

void RunProgram(int argc, char** argv, int (*body)()) {
  host::MakeBrokenPipeAnError();
  std::set_new_handler(OutOfMemory);
  memory_reserve = std::make_unique<char[]>(kMemoryReserveSize);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_tail.Append(std::uint8_t{' '});
    command_tail.Append(ByteString(argv[i]).bytes());
  }
  ConsoleInit();
  int status = 0;
  try {
    status = body();
  } catch (const EndOfRedirectedInput&) {
    status = 0;
  }
  EndProgram(status);
}

const ByteString& CommandTail() { return command_tail; }

void EndAfterUnguardedFailure(ErrorCode code, std::source_location where) {
  WriteUnguardedReport(code, where);
  CloseEveryFileQuietly();
  ConsoleExit(/*after_unguarded_failure=*/true);
  std::exit(255);
}

}  // namespace io
