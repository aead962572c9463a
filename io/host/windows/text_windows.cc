/*
 * Converts text between UTF-8 and UTF-16 through the system's converters, and from UTF-8 by way of
 * UTF-16 to cp866, one byte per character. Each UTF conversion calls the system twice with the
 * same flags: first without a buffer to learn the length, then to fill a string of exactly that
 * size. Lengths are passed explicitly, so the input needs no terminating null and none is counted.
 */
#include "io/host/windows/text_windows.h"

#include <windows.h>

#include <cstdint>

#include "io/host/console_host.h"
#include "io/host/cp866_glyphs.h"

namespace io::host {

std::optional<std::wstring> WideFromUtf8(std::string_view text) {
  // The system call fails on a zero length, and its 0 would be taken for invalid UTF-8 below.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::wstring WideFromUtf8Lossy(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

ByteString TypedTextToCp866(const ByteString& text) {
  ByteString cp866;
  const std::wstring wide = WideFromUtf8Lossy(text.view());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const auto unit = static_cast<char16_t>(wide[i]);
    // A surrogate pair gives one '?', not two: U+1F600 arrives as D83D DE00, and the extra
    // increment skips DE00.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      ++i;  // a character beyond the 16-bit range: cp866 has none
      cp866.Append(std::uint8_t{'?'});
      continue;
    }
    cp866.Append(Cp866ByteOf(unit).value_or(std::uint8_t{'?'}));
  }
  return cp866;
}

}  // namespace io::host
