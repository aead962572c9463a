// The run's host services on Windows: the command tail taken from the command line as the
// system holds it, and critical device errors answered by the system without asking the user.
#include "io/host/windows/process_windows.h"

#include <windows.h>

#include "io/host/process_host.h"
#include "io/host/windows/text_windows.h"

namespace io::host {

std::wstring_view TailAfterProgramName(std::wstring_view command_line) {
  // The name ends at the closing quote when it starts with one (it cannot hold quotes itself),
  // otherwise at the first blank or tab, as Windows parses the program's own name.
  std::size_t end = 0;
  if (!command_line.empty() && command_line[0] == L'"') {
    end = command_line.find(L'"', 1);
    end = end == std::wstring_view::npos ? command_line.size() : end + 1;
  } else {
    end = command_line.find_first_of(L" \t");
    if (end == std::wstring_view::npos) end = command_line.size();
  }
  return command_line.substr(end);
}

ByteString StartRun(int, char**) {
  // A drive that is not ready or a disk that cannot be read fails the call; no dialog asks.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return ByteString(Utf8FromWide(TailAfterProgramName(::GetCommandLineW())));
}

std::string UsageName(std::string_view program_name) {
  std::string name(program_name);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name + ".EXE";
}

}  // namespace io::host
