#ifndef TEST_SUPPORT_QUOTE_H_
#define TEST_SUPPORT_QUOTE_H_

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// `text` single-quoted for sh: it reaches the command as one word, byte for byte.
std::string ShellQuote(std::string_view text);

// The words quoted one by one and joined by blanks: a command line for sh.
std::string ShellWords(const std::vector<std::string>& words);

}  // namespace test_support

#endif  // TEST_SUPPORT_QUOTE_H_
