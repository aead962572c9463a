// fenwold: recodes a cp866 text file into windows-1251.

#include <string_view>

#include "common/driver.h"
#include "io/program.h"
#include "recoding/recode.h"

namespace {

// The usage text after its first line, which the driver writes with the program's name.
constexpr std::string_view kUsage[] = {
    "",
    "  InFile  - file in cp866 encoding.",
    "  OutFile - file in windows-1251 encoding to be written.",
    "",
};

int Run() {
  return common::RunConverter({.name = "fenwold",
                               .title_word = "Lintaro",
                               .usage_lines = kUsage,
                               .recode = recoding::RecodeToWin1251});
}

}  // namespace

int main(int argc, char** argv) { io::RunProgram(argc, argv, &Run); }
