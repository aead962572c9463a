#ifndef IO_BYTE_STRING_TEST_HELPER_H_
#define IO_BYTE_STRING_TEST_HELPER_H_

#include <cstdio>
#include <ostream>

#include "io/byte_string.h"

namespace io {

// Shows a ByteString in test failures as printable ASCII with every other byte as \xNN.
inline void PrintTo(const ByteString& text, std::ostream* os) {
  *os << '"';
  for (const std::uint8_t byte : text.bytes()) {
    if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
      *os << static_cast<char>(byte);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      *os << hex;
    }
  }
  *os << "\" (" << text.size() << " bytes)";
}

}  // namespace io

#endif  // IO_BYTE_STRING_TEST_HELPER_H_
