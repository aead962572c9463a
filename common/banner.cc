#include "common/banner.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "io/byte_string.h"
#include "io/console.h"
#include "io/errors.h"

namespace common {
namespace {

// Who made the programs and what they are for, in cp866:
// "Разработка Korvida: перекодировка текстов из cp866 в windows-1251 и обратно."
// (By Korvida: recoding texts from cp866 into windows-1251 and back.) 76 bytes, so that it
// stays on one row of an 80-column screen.
constexpr std::array<std::uint8_t, 76> kAuthorshipLine = {
    0x90, 0xA0, 0xA7, 0xE0, 0xA0, 0xA1, 0xAE, 0xE2, 0xAA, 0xA0, 0x20, 0x4B,  // Разработка K
    0x6F, 0x72, 0x76, 0x69, 0x64, 0x61, 0x3A, 0x20, 0xAF, 0xA5, 0xE0, 0xA5,  // orvida: пере
    0xAA, 0xAE, 0xA4, 0xA8, 0xE0, 0xAE, 0xA2, 0xAA, 0xA0, 0x20, 0xE2, 0xA5,  // кодировка те
    0xAA, 0xE1, 0xE2, 0xAE, 0xA2, 0x20, 0xA8, 0xA7, 0x20, 0x63, 0x70, 0x38,  // кстов из cp8
    0x36, 0x36, 0x20, 0xA2, 0x20, 0x77, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73,  // 66 в windows
    0x2D, 0x31, 0x32, 0x35, 0x31, 0x20, 0xA8, 0x20, 0xAE, 0xA1, 0xE0, 0xA0,  // -1251 и обра
    0xE2, 0xAD, 0xAE, 0x2E,                                                  // тно.
};

}  // namespace

void WriteBanner(std::string_view title_word) {
  const io::ProcedureMark here;
  // PROGRAM_VERSION is the project's version, given by the build as a string literal.
  io::WriteLine(io::ByteString("Korvida - " + std::string(title_word) + " " PROGRAM_VERSION));
  io::WriteLine(io::ByteString(std::span<const std::uint8_t>(kAuthorshipLine)));
  io::WriteLine({});
}

void WriteVersion(std::string_view program_name) {
  const io::ProcedureMark here;
  io::WriteLine(io::ByteString(std::string(program_name) + " " PROGRAM_VERSION));
}

}  // namespace common
