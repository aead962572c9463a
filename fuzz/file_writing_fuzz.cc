// The file layer writing a real file, held against a plain model of its rules. Each input
// makes an existing file with old contents and a sequence of prints of any bytes (0x1A among
// them) and sizes, with any buffer size, mixed with the operations that must refuse an output.
//
// The model: an output holds exactly the bytes printed to it since its open, nothing inserted
// and nothing appended, once its length is asked for and once it is closed. Until then the
// file on the disk holds either its old contents (nothing written out yet) or the start of the
// bytes printed. FilePosition is 1 + the bytes printed. AtEndOfFile on an output fails with
// 54, ReadBytes with 62.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_check.h"
#include "io/byte_string.h"
#include "io/errors.h"
#include "io/errors_test_helper.h"
#include "io/files.h"

namespace {

using io::testing::CodeOf;

std::filesystem::path file_path;

std::string OnDisk() {
  std::ifstream in(file_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteContents(const std::string& contents) {
  std::ofstream out(file_path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  FUZZ_CHECK(out.good());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file_path = ScratchFile("output");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::int16_t record_length = input.ConsumeBool()
                                         ? io::kDefaultRecordLength
                                         : input.ConsumeIntegralInRange<std::int16_t>(1, 700);
  const std::string old_contents =
      input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, 2000));
  WriteContents(old_contents);

  const io::FileNumber number = io::FreeFileNumber();
  FUZZ_CHECK(number == 1);
  const io::ByteString name(file_path.string());
  FUZZ_CHECK(CodeOf([&] { io::OpenFile(name, number, record_length, io::FileMode::kOutput); }) ==
             0);

  std::string printed;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange(0, 4)) {
      case 0: {
        // A print of a pattern from the input, repeated to a size from the input.
        const auto print_size = input.ConsumeIntegralInRange<std::size_t>(0, 3000);
        std::string pattern = input.ConsumeBytesAsString(8);
        if (pattern.empty()) pattern = "\x1A";
        std::string text;
        while (text.size() < print_size) text += pattern;
        text.resize(print_size);
        FUZZ_CHECK(CodeOf([&] { io::PrintToFile(number, io::ByteString(text)); }) == 0);
        printed += text;
        break;
      }
      case 1: {
        std::int64_t at = 0;
        FUZZ_CHECK(CodeOf([&] { at = io::FilePosition(number); }) == 0);
        FUZZ_CHECK(at == static_cast<std::int64_t>(printed.size()) + 1);
        break;
      }
      case 2: {
        std::int64_t length = -1;
        FUZZ_CHECK(CodeOf([&] { length = io::FileLength(number); }) == 0);
        FUZZ_CHECK(length == static_cast<std::int64_t>(printed.size()));
        FUZZ_CHECK(OnDisk() == printed);
        break;
      }
      case 3: {
        bool at_end = false;
        FUZZ_CHECK(CodeOf([&] { at_end = io::AtEndOfFile(number); }) == 54);
        io::ByteString into("kept");
        FUZZ_CHECK(CodeOf([&] { io::ReadBytes(1, number, into); }) == 62);
        FUZZ_CHECK(into == io::ByteString("kept"));
        break;
      }
      case 4: {
        const std::string now = OnDisk();
        FUZZ_CHECK(now == old_contents || printed.starts_with(now));
        break;
      }
    }
  }
  FUZZ_CHECK(CodeOf([&] { io::CloseFile(number); }) == 0);
  FUZZ_CHECK(OnDisk() == printed);
  FUZZ_CHECK(io::FreeFileNumber() == 1);
  return 0;
}
