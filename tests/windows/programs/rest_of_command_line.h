#ifndef TESTS_WINDOWS_PROGRAMS_REST_OF_COMMAND_LINE_H_
#define TESTS_WINDOWS_PROGRAMS_REST_OF_COMMAND_LINE_H_

// For the test programs that run another command line after words of their own.

#include <windows.h>

#include <cstddef>
#include <string>

namespace test_programs {

// The command line after its first `words` words (the program's own name and its own
// arguments), as the system holds it: a word is a run of non-blanks or a quoted string.
inline std::wstring RestOfCommandLine(int words) {
  std::wstring line = ::GetCommandLineW();
  std::size_t at = 0;
  for (int word = 0; word < words; ++word) {
    while (at < line.size() && line[at] == L' ') ++at;
    const bool quoted = at < line.size() && line[at] == L'"';
    if (quoted) ++at;
    while (at < line.size() && (quoted ? line[at] != L'"' : line[at] != L' ')) ++at;
    if (quoted && at < line.size()) ++at;
  }
  while (at < line.size() && line[at] == L' ') ++at;
  return line.substr(at);
}

}  // namespace test_programs

#endif  // TESTS_WINDOWS_PROGRAMS_REST_OF_COMMAND_LINE_H_
