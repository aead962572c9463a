#ifndef IO_HOST_WINDOWS_PROCESS_WINDOWS_H_
#define IO_HOST_WINDOWS_PROCESS_WINDOWS_H_

#include <string_view>

namespace io::host {

// What follows the program's own name on a Windows command line, exactly as typed: blanks,
// quotes and tabs included.
std::wstring_view TailAfterProgramName(std::wstring_view command_line);

}  // namespace io::host

#endif  // IO_HOST_WINDOWS_PROCESS_WINDOWS_H_
