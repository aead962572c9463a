/*
 * Translates bytes one at a time, keeping the column between calls.
 */
#include "io/console/redirected_writer.h"

namespace io::console {

void RedirectedWriter::Put(std::uint8_t byte, std::string& out) {
  switch (byte) {
    case '\n':
    case '\r':
      out += "\r\n";
      column_ = 1;
      return;
    case '\v':
    case '\f':
      out += static_cast<char>(byte);
      column_ = 1;
      return;
    case '\t':
      out += '\t';
      // Integer division drops back to the last stop: column 8 gives 9, column 9 gives 17.
      column_ = (column_ - 1) / 8 * 8 + 9;
      return;
    default:
      out += static_cast<char>(byte);
      ++column_;
      return;
  }
}

}  // namespace io::console
