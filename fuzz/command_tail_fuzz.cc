// Taking a command tail apart, held against a plain model: the tail ends at its first CR or
// NUL, blanks (0x20 only) separate words, and exactly two words are the two names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "fuzz/fuzz_check.h"
#include "io/byte_string.h"

namespace {

std::vector<std::string> Words(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (const char byte : tail) {
    if (byte == '\r' || byte == '\0') break;
    if (byte != ' ') {
      word += byte;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  const std::optional<common::FileNames> names = common::SplitCommandTail(io::ByteString(tail));
  const std::vector<std::string> words = Words(tail);
  if (words.size() != 2) {
    FUZZ_CHECK(!names.has_value());
    return 0;
  }
  FUZZ_CHECK(names.has_value());
  FUZZ_CHECK(names->input.view() == words[0]);
  FUZZ_CHECK(names->output.view() == words[1]);
  return 0;
}
