// fenwold: recodes a cp866 text file into windows-1251.

#include <string_view>

#include "common/driver.h"
#include "common/recode.h"
#include "io/program.h"

namespace {

// Written one entry per line, empty ones as blank lines, when the command tail does not split into
// two names.
constexpr std::string_view kUsage[] = {
    "Usage: FENWOLD.EXE InFile OutFile",
    "",
    "  InFile  - file in cp866 encoding.",
    "  OutFile - file in windows-1251 encoding to be written.",
    "",
};

int Run() {
  // The recoder alone sets the direction: a cp866 byte 128 in the input is written as 192.
  return common::RunConverter(
      {.title_word = "Lintaro", .usage_lines = kUsage, .recode = common::RecodeToWin1251});
}

}  // namespace

int main(int argc, char** argv) { io::RunProgram(argc, argv, &Run); }
