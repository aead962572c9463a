/*
 * Both functions first cut the tail down to the same trimmed text, so they agree on where a
 * command ends; one then takes exactly two names from it, the other compares it whole with two
 * fixed words.
 */
#include "common/command_line.h"

#include <string_view>

namespace common {
namespace {

constexpr char kBlank = ' ';

// The command text: the tail up to its first CR or NUL, without the blanks around it.
std::string_view CommandText(const io::ByteString& tail) {
  std::string_view text = tail.view();
  // The length 2 keeps the NUL in the search set; when neither byte occurs, npos makes substr keep
  // the whole tail.
  text = text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

std::optional<FileNames> SplitCommandTail(const io::ByteString& tail) {
  const std::string_view text = CommandText(tail);
  const std::size_t gap = text.find(kBlank);
  if (gap == std::string_view::npos) return std::nullopt;
  const std::string_view input = text.substr(0, gap);
  // Trimmed text ends in a non-blank, so a second name must follow the gap: in "a  b" the gap is 1
  // and the output starts at 3.
  const std::string_view output = text.substr(text.find_first_not_of(kBlank, gap));
  if (output.find(kBlank) != std::string_view::npos) return std::nullopt;
  return FileNames{io::ByteString(input), io::ByteString(output)};
}

Request RequestOf(const io::ByteString& tail) {
  const std::string_view text = CommandText(tail);
  if (text == "--help") return Request::kHelp;
  if (text == "--version") return Request::kVersion;
  return Request::kNone;
}

}  // namespace common
