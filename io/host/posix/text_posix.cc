#include "io/host/posix/text_posix.h"

#include <climits>
#include <clocale>
#include <cwchar>

#include "io/host/console_host.h"
#include "io/host/cp866_glyphs.h"

namespace io::host {

void UseUserLocale() {
  static const bool done = [] {
    std::setlocale(LC_CTYPE, "");
    return true;
  }();
  static_cast<void>(done);
}

std::array<std::string, 256> LocaleGlyphs() {
  std::array<std::string, 256> glyphs;
  for (std::size_t byte = 0; byte < glyphs.size(); ++byte) {
    char encoded[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t length = std::wcrtomb(encoded, static_cast<wchar_t>(kCp866Glyphs[byte]), &state);
    if (length == static_cast<std::size_t>(-1)) {
      encoded[0] = '?';
      length = 1;
    }
    glyphs[byte].assign(encoded, length);
  }
  return glyphs;
}

codecs::TypedChar DecodeLocaleChar(std::span<const std::uint8_t> bytes) {
  if (bytes[0] < 0x80) return {codecs::TypedChar::Kind::kChar, 1, bytes[0]};
  wchar_t wide = 0;
  std::mbstate_t state{};
  const std::size_t length =
      std::mbrtowc(&wide, reinterpret_cast<const char*>(bytes.data()), bytes.size(), &state);
  if (length == static_cast<std::size_t>(-2)) return {codecs::TypedChar::Kind::kIncomplete, 0, {}};
  if (length == static_cast<std::size_t>(-1) || length == 0) {
    return {codecs::TypedChar::Kind::kInvalid, 1, {}};
  }
  return {codecs::TypedChar::Kind::kChar, length, Cp866ByteOf(static_cast<char32_t>(wide))};
}

ByteString TypedTextToCp866(const ByteString& text) {
  ByteString cp866;
  std::span<const std::uint8_t> rest = text.bytes();
  while (!rest.empty()) {
    // ASCII is itself in every charset: the locale is loaded for the first byte beyond it, so
    // that a run whose names are ASCII never reads the locale's files.
    if (rest[0] >= 0x80) UseUserLocale();
    const codecs::TypedChar c = DecodeLocaleChar(rest);
    if (c.kind == codecs::TypedChar::Kind::kIncomplete) {
      cp866.Append(std::uint8_t{'?'});
      break;
    }
    cp866.Append(c.cp866.value_or(std::uint8_t{'?'}));
    rest = rest.subspan(c.length);
  }
  return cp866;
}

}  // namespace io::host
