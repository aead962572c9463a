/*
 * Maps a code point back to its cp866 byte through the glyph table.
 */
#include "io/host/cp866_glyphs.h"

namespace io::host {

std::optional<std::uint8_t> Cp866ByteOf(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  // A glyph that only bytes below 0x80 have gives nothing.
  for (std::size_t byte = 0x80; byte < kCp866Glyphs.size(); ++byte) {
    if (kCp866Glyphs[byte] == code_point) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

}  // namespace io::host
