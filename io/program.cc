#include "io/program.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "io/console.h"
#include "io/files.h"
#include "io/host/console_host.h"
#include "io/host/process_host.h"

namespace io {
namespace {

// Memory held back from the start so that the report of exhausted memory can still be made.
// Its contents are never used, so its pages are left untouched.
std::unique_ptr<char[]> memory_reserve;
constexpr std::size_t kMemoryReserveSize = 64 * 1024;

// Set once the run has started: the host, the console and the reserve are in place.
bool started = false;

// What the user typed after the program's name, as the host handed it over at the start.
ByteString command_tail;

// The run's ends close the files without a guard of their own; a failing close is not
// reported there.
void CloseEveryFileQuietly() {
  ContinueOnError quietly;
  quietly([] { CloseAllFiles(); });
}

// The module of a place in the sources: its file's stem, upper-cased ("FILES"). Worked out by
// hand: the standard library's paths would bring its locales into every program's start.
std::string ModuleName(const std::source_location& where) {
  std::string_view file = where.file_name();
  file.remove_prefix(std::min(file.size(), file.find_last_of("/\\") + 1));
  std::string module(file.substr(0, file.rfind('.')));
  for (char& c : module) c = static_cast<char>(UpperCaseAscii(static_cast<std::uint8_t>(c)));
  return module;
}

void WriteUnguardedReport(ErrorCode code, const std::source_location& where) {
  WriteLine({});
  std::string line(ErrorText(code).view());
  line += " in module " + ModuleName(where) + " at line " + std::to_string(where.line());
  WriteLine(ByteString(line));
}

// The new handler: an allocation failed. At the start of the run that ends the run at once;
// later it is a failing operation with code 7, which the guard of the step that runs takes (as
// std::bad_alloc), or else the unguarded failure at the place of the procedure that ran out.
void OnExhaustedMemory() {
  if (!started) EndRun({.kind = RunEnd::Kind::kMemoryExhausted});
  if (internal::InGuardedStep()) throw std::bad_alloc();
  static bool reporting = false;
  if (reporting) EndRun({.kind = RunEnd::Kind::kMemoryExhausted});
  reporting = true;
  // The report and the end of the run need a little memory, which the reserve gives back.
  memory_reserve.reset();
  Fail(kOutOfMemory, ProcedureMark::Innermost());
}

// Fail's end of the run when no guard takes the failure.
void EndAfterUnguardedFailure(ErrorCode code, const std::source_location& where) {
  EndRun({.kind = RunEnd::Kind::kUnguardedFailure, .code = code, .where = where});
}

}  // namespace

void RunProgram(int argc, char** argv, int (*body)()) {
  const ProcedureMark here;
  SetUnguardedFailureHandler(EndAfterUnguardedFailure);
  // Exhausted memory is reported from the first allocation on, the command tail's included.
  std::set_new_handler(OnExhaustedMemory);
  memory_reserve = std::make_unique_for_overwrite<char[]>(kMemoryReserveSize);
  command_tail = host::StartRun(argc, argv);
  ConsoleInit();
  started = true;
  int status = kStatusConverted;
  try {
    status = body();
  } catch (const EndOfRedirectedInput&) {
    status = kStatusNotConverted;
  }
  EndRun({.status = status});
}

const ByteString& CommandTail() { return command_tail; }

std::string UsageName(std::string_view program_name) { return host::UsageName(program_name); }

void EndRun(const RunEnd& end) {
  if (end.kind == RunEnd::Kind::kMemoryExhausted) {
    // The report itself needs a little memory, which the reserve gives back. Without the
    // reserve (memory ran out before it was set aside, or again during a report) the fixed
    // text goes straight to standard output, which needs none.
    static bool reporting = false;
    if (reporting || !memory_reserve) {
      host::WriteOutput("\r\nOut of memory in module PROGRAM\r\n");
      std::_Exit(255);
    }
    reporting = true;
    memory_reserve.reset();
    WriteUnguardedReport(kOutOfMemory, ProcedureMark::Innermost());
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
