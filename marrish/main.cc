// marrish: recodes a windows-1251 text file into cp866.

#include <string_view>

#include "common/driver.h"
#include "io/program.h"
#include "recoding/recode.h"

namespace {

// The usage text after its first line, which the driver writes with the program's name.
constexpr std::string_view kUsage[] = {
    "",
    "  InFile  - file in windows-1251 encoding.",
    "  OutFile - file in cp866 encoding to be written.",
    "",
};

int Run() {
  return common::RunConverter({.name = "marrish",
                               .title_word = "Sedrano",
                               .usage_lines = kUsage,
                               .recode = recoding::RecodeToCp866});
}

}  // namespace

// There is no return statement, so the process ends with status 0 if RunProgram comes back; what
// Run returns can count only through RunProgram, which gets its address.
int main(int argc, char** argv) { io::RunProgram(argc, argv, &Run); }
