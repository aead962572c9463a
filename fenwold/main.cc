// fenwold: recodes a cp866 text file into windows-1251.

#include <cstdint>
#include <span>

#include "common/banner.h"
#include "common/driver.h"
#include "common/front_end.h"
#include "common/recode.h"
#include "io/byte_string.h"
#include "io/console.h"
#include "io/program.h"

namespace front_end {

void ShowUsage() {
  io::WriteLine(io::ByteString("Usage: FENWOLD.EXE InFile OutFile"));
  io::WriteLine({});
  io::WriteLine(io::ByteString("  InFile  - file in cp866 encoding."));
  io::WriteLine(io::ByteString("  OutFile - file in windows-1251 encoding to be written."));
  io::WriteLine({});
}

void ConvertBuffer(std::span<std::uint8_t> buffer) { common::RecodeToWin1251(buffer); }

}  // namespace front_end

namespace {

int Run() {
  common::WriteBanner("Lintaro");
  return common::RunConverter();
}

}  // namespace

int main(int argc, char** argv) { io::RunProgram(argc, argv, &Run); }
