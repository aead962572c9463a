#ifndef IO_HOST_POSIX_TEXT_POSIX_H_
#define IO_HOST_POSIX_TEXT_POSIX_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "io/host/codecs/vt_key_decoder.h"

// The bridge between the console's cp866 world and the charset of the user's locale
// (LC_CTYPE), through the C library's multibyte conversion. TypedTextToCp866 (console_host.h)
// is defined here too.
namespace io::host {

// Takes the user's LC_CTYPE from the environment, once per run. Called only where glyphs or
// keys must be converted, so that a run that needs none pays nothing for it.
void UseUserLocale();

// The glyph of every byte (kCp866Glyphs) encoded in the current locale's charset; '?' for a
// glyph that charset cannot show.
std::array<std::string, 256> LocaleGlyphs();

// One character at the start of `bytes` in the current locale's charset: the key decoder's
// CharDecoder on POSIX. REQUIRES: !bytes.empty().
codecs::TypedChar DecodeLocaleChar(std::span<const std::uint8_t> bytes);

}  // namespace io::host

#endif  // IO_HOST_POSIX_TEXT_POSIX_H_
