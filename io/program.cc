#include "io/program.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "io/console.h"
#include "io/files.h"
#include "io/host/console_host.h"
#include "io/host/process_host.h"

namespace io {
namespace {

// Memory held back from the start so that the report of exhausted memory can still be made.
std::unique_ptr<char[]> memory_reserve;
constexpr std::size_t kMemoryReserveSize = 64 * 1024;

// The run's ends close the files without a guard of their own; a failing close is not
// reported there.
void CloseEveryFileQuietly() {
  ContinueOnError quietly;
  quietly([] { CloseAllFiles(); });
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

}  // namespace

void RunProgram(int argc, char** argv, int (*body)()) {
  // Exhausted memory is reported from the first allocation on, the command tail's included.
  std::set_new_handler([] { EndRun({.kind = RunEnd::Kind::kMemoryExhausted}); });
  memory_reserve = std::make_unique<char[]>(kMemoryReserveSize);
  host::StartRun(argc, argv);
  ConsoleInit();
  int status = 0;
  try {
    status = body();
  } catch (const EndOfRedirectedInput&) {
    status = 0;
  }
  EndRun({.status = status});
}

const ByteString& CommandTail() { return host::CommandTail(); }

void EndRun(const RunEnd& end) {
  if (end.kind == RunEnd::Kind::kMemoryExhausted) {
    // The report itself needs a little memory, which the reserve gives back. Without the
    // reserve (memory ran out before it was set aside, or again during the report) the fixed
    // text goes straight to standard output, which needs none.
    static bool reporting = false;
    if (reporting || !memory_reserve) {
      host::WriteOutput("\r\nOut of memory in module PROGRAM\r\n");
      std::_Exit(255);
    }
    reporting = true;
    memory_reserve.reset();
    WriteUnguardedReport(kOutOfMemory, std::source_location::current());
    // The files stay as they are; the terminal is still restored, so that the user's shell is
    // not left in raw mode.
    ConsoleExit();
    std::exit(255);
  }
  if (end.kind == RunEnd::Kind::kUnguardedFailure) {
    WriteUnguardedReport(end.code, end.where);
    CloseEveryFileQuietly();
    ConsoleExit(/*after_unguarded_failure=*/true);
    std::exit(255);
  }
  ClearErrorCode();
  CloseEveryFileQuietly();
  ConsoleExit();
  std::exit(end.status);
}

}  // namespace io
