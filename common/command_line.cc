/*
 * Splits a command tail by narrowing one view of it: cut at the terminator, trim, then divide at
 * the first blank run.
 */
#include "common/command_line.h"

#include <string_view>

namespace common {

std::optional<FileNames> SplitCommandTail(const io::ByteString& tail) {
  constexpr char kBlank = ' ';
  std::string_view text = tail.view();
  // The explicit length 2 keeps the NUL in the search set; without a terminator, npos keeps the
  // whole tail.
  text = text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));

  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kBlank) - first + 1);

  const std::size_t gap = text.find(kBlank);
  if (gap == std::string_view::npos) return std::nullopt;
  const std::string_view input = text.substr(0, gap);
  // Trimming left a non-blank last byte, so this search always finds one. For "a b c" the rest is
  // "b c", whose blank betrays a third name.
  const std::string_view output = text.substr(text.find_first_not_of(kBlank, gap));
  if (output.find(kBlank) != std::string_view::npos) return std::nullopt;
  return FileNames{io::ByteString(input), io::ByteString(output)};
}

}  // namespace common
