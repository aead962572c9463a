#ifndef COMMON_BANNER_H_
#define COMMON_BANNER_H_

#include <string_view>

namespace common {

// The banner that both programs write first: "Korvida - <title word> <version>" (the
// project's version, from the top CMakeLists.txt), the authorship line (cp866 text, the same
// in both programs) and an empty line, as console lines.
void WriteBanner(std::string_view title_word);

// The answer to --version: one console line, the program's name and the project's version
// ("fenwold 1.00").
void WriteVersion(std::string_view program_name);

}  // namespace common

#endif  // COMMON_BANNER_H_
