#ifndef IO_LOCALE_TEXT_H_
#define IO_LOCALE_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace io {

// The bridge between the console's cp866 world and the charset of the user's locale
// (LC_CTYPE), through the C library's multibyte conversion.

// Takes the user's LC_CTYPE from the environment, once per run. Called only where glyphs or
// keys must be converted, so that a run that needs none pays nothing for it.
void UseUserLocale();

// The glyph of every byte (kCp866Glyphs) encoded in the current locale's charset; '?' for a
// glyph that charset cannot show.
std::array<std::string, 256> LocaleGlyphs();

// One character at the start of `bytes` in the current locale's charset.
struct LocaleChar {
  enum class Kind {
    kChar,        // `length` bytes make one character; `cp866` is its byte, if cp866 has it
    kInvalid,     // the first byte starts no character (`length` is 1)
    kIncomplete,  // the bytes start a character that needs more bytes
  };
  Kind kind;
  std::size_t length;
  std::optional<std::uint8_t> cp866;
};
// REQUIRES: !bytes.empty().
LocaleChar DecodeLocaleChar(std::span<const std::uint8_t> bytes);

}  // namespace io

#endif  // IO_LOCALE_TEXT_H_
