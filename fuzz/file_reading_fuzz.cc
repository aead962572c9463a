// The file layer reading a real file, held against a plain model of its rules. Each input
// makes a file (any bytes, 0x1A among them) and a sequence of operations on it with any counts
// and buffer sizes; every answer (the value, or the failure and its code) must be the model's.
//
// The model: the input ends at its physical end or at its first 0x1A, whichever comes first.
// FileLength is the physical length. FilePosition is 1 + the bytes handed out. AtEndOfFile is
// true when the next byte is missing or is 0x1A. ReadBytes of n hands out the next n bytes, or
// fails with 62 when the end comes first, consuming up to the end and storing nothing.
// ReadUpTo of n hands out the next n bytes where they lie, fewer at the end; they are the
// caller's to change, which changes nothing that is read later. A negative count fails with 5,
// a number with no file open with 52. A failure leaves the caller's string as it was.
// Beside the input an output is open: bytes handed out and printed to it as they lie, and
// strings of the test's own printed between, end up in it in the order printed, whichever of
// the two files is closed first.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "fuzz/fuzz_check.h"
#include "io/byte_string.h"
#include "io/errors.h"
#include "io/files.h"

namespace {

constexpr std::uint8_t kEndOfText = 0x1A;

std::filesystem::path file_path;
std::filesystem::path output_path;

// Runs `step` under one of the two guards, chosen by the input, and returns the code that the
// failure (if any) left. Under a local failure handler the handler's return clears the code.
template <typename Step>
io::ErrorCode Guarded(bool local_handler, Step&& step) {
  if (!local_handler) {
    io::ContinueOnError guard;
    guard(step);
    return io::CurrentErrorCode();
  }
  io::ErrorCode code = 0;
  const bool failed = io::WithLocalFailureHandler(
      [&] {
        step();
        FUZZ_CHECK(io::CurrentErrorCode() == 0);
        return false;
      },
      [&] {
        code = io::CurrentErrorCode();
        FUZZ_CHECK(code != 0);
        return true;
      });
  FUZZ_CHECK(io::CurrentErrorCode() == 0);
  FUZZ_CHECK(failed == (code != 0));
  return code;
}

void WriteContents(const std::string& contents) {
  std::ofstream out(file_path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  FUZZ_CHECK(out.good());
}

// The file's bytes: a pattern from the input repeated to a length from the input (up to past
// the layer's 64 KiB buffer), with 0x1A put at some places.
std::string MakeContents(FuzzedDataProvider& input) {
  // Mostly short files, which run fast; some long ones, past the buffer and its refills.
  const auto size =
      input.ConsumeIntegralInRange<std::size_t>(0, input.ConsumeBool() ? 70000 : 3000);
  std::string pattern =
      input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, 64));
  if (pattern.empty()) pattern = "x";
  std::string contents;
  contents.reserve(size);
  while (contents.size() < size) contents += pattern;
  contents.resize(size);
  const int marks = input.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < marks && size > 0; ++i) {
    contents[input.ConsumeIntegralInRange<std::size_t>(0, size - 1)] =
        static_cast<char>(kEndOfText);
  }
  return contents;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file_path = ScratchFile("input");
  output_path = ScratchFile("reading-output");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // A small buffer makes every boundary of the layer's refills reachable with short files.
  const std::int16_t record_length = input.ConsumeBool()
                                         ? io::kDefaultRecordLength
                                         : input.ConsumeIntegralInRange<std::int16_t>(1, 700);
  const std::string contents = MakeContents(input);
  WriteContents(contents);

  const std::size_t length = contents.size();
  const std::size_t end = std::min(contents.find(static_cast<char>(kEndOfText)), length);
  std::size_t position = 0;  // bytes handed out so far

  const io::FileNumber number = io::FreeFileNumber();
  FUZZ_CHECK(number == 1);
  const io::ByteString name(file_path.string());
  FUZZ_CHECK(Guarded(input.ConsumeBool(), [&] {
               io::OpenFile(name, number, record_length, io::FileMode::kInput);
             }) == 0);

  const io::FileNumber output = io::FreeFileNumber();
  const std::int16_t output_record_length =
      input.ConsumeBool() ? io::kDefaultRecordLength
                          : input.ConsumeIntegralInRange<std::int16_t>(1, 3000);
  std::filesystem::remove(output_path);
  FUZZ_CHECK(Guarded(false, [&] {
               io::OpenFile(io::ByteString(output_path.string()), output, output_record_length,
                            io::FileMode::kOutput);
             }) == 0);
  std::string printed;  // what the output must hold

  io::ByteString into("before");
  while (input.remaining_bytes() > 0) {
    const bool local_handler = input.ConsumeBool();
    const int operation = input.ConsumeIntegralInRange(0, 6);
    switch (operation) {
      case 0:
      case 1: {
        const auto count = input.ConsumeIntegralInRange<std::int32_t>(-2, 3000);
        const bool exactly = operation == 0;
        const io::ByteString previous = into;
        const io::ErrorCode code = Guarded(local_handler, [&] {
          if (exactly) {
            io::ReadBytes(count, number, into);
          } else {
            const std::span<std::uint8_t> taken = io::ReadUpTo(count, number);
            into = io::ByteString(taken);
            if (input.ConsumeBool()) {
              io::PrintToFile(output, taken);
              printed += into.view();
            } else {
              // Overwritten in place, with the byte that ends an input at that.
              std::ranges::fill(taken, kEndOfText);
            }
          }
        });
        if (count < 0) {
          FUZZ_CHECK(code == 5);
          FUZZ_CHECK(into == previous);
          break;
        }
        const auto wanted = static_cast<std::size_t>(count);
        const std::size_t given = std::min(wanted, end - position);
        if (exactly && given < wanted) {
          FUZZ_CHECK(code == 62);
          FUZZ_CHECK(into == previous);
        } else {
          FUZZ_CHECK(code == 0);
          FUZZ_CHECK(into.view() == std::string_view(contents).substr(position, given));
        }
        position += given;
        break;
      }
      case 2: {
        bool at_end = false;
        FUZZ_CHECK(Guarded(local_handler, [&] { at_end = io::AtEndOfFile(number); }) == 0);
        FUZZ_CHECK(at_end == (position == end));
        break;
      }
      case 3: {
        std::int64_t at = 0;
        FUZZ_CHECK(Guarded(local_handler, [&] { at = io::FilePosition(number); }) == 0);
        FUZZ_CHECK(at == static_cast<std::int64_t>(position) + 1);
        break;
      }
      case 4: {
        std::int64_t got = -1;
        FUZZ_CHECK(Guarded(local_handler, [&] { got = io::FileLength(number); }) == 0);
        FUZZ_CHECK(got == static_cast<std::int64_t>(length));
        break;
      }
      case 5: {
        // A number with no file open under it (1 is the input, 2 the output).
        const auto other = input.ConsumeIntegralInRange<io::FileNumber>(3, 255);
        const io::ByteString previous = into;
        FUZZ_CHECK(Guarded(local_handler, [&] { into = io::ByteString(io::ReadUpTo(1, other)); }) ==
                   52);
        FUZZ_CHECK(into == previous);
        break;
      }
      case 6: {
        // Bytes of the test's own between the ones handed out.
        const std::string own =
            input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, 100));
        FUZZ_CHECK(Guarded(local_handler, [&] { io::PrintToFile(output, io::ByteString(own)); }) ==
                   0);
        printed += own;
        break;
      }
    }
  }
  const bool input_first = input.ConsumeBool();
  FUZZ_CHECK(Guarded(false, [&] { io::CloseFile(input_first ? number : output); }) == 0);
  FUZZ_CHECK(Guarded(false, [&] { io::CloseFile(input_first ? output : number); }) == 0);
  FUZZ_CHECK(io::FreeFileNumber() == 1);
  std::ifstream written(output_path, std::ios::binary);
  const std::string held((std::istreambuf_iterator<char>(written)), {});
  FUZZ_CHECK(held == printed);
  return 0;
}
