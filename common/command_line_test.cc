/*
 * Runs the two command tail functions over tables of tails and compares each result with the one
 * its row expects. The rows press on the borders: blank runs, too few or too many names, the CR
 * and NUL ends, and bytes such as tab and LF that belong to a name.
 */
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "io/byte_string_test_helper.h"

namespace common {
namespace {

struct SplitCase {
  std::string_view label;
  std::string_view tail;
  // The input name, then the output name; nullopt when the split must give nothing.
  std::optional<std::pair<std::string_view, std::string_view>> names;
};

using namespace std::string_view_literals;

// The sv suffix on the NUL row keeps the bytes after the NUL. As a plain literal the tail would
// stop there, and the row would pass without a NUL ever reaching the split.
const SplitCase kSplitCases[] = {
    {"empty", "", std::nullopt},
    {"blanks only", "     ", std::nullopt},
    {"one name", "a.txt", std::nullopt},
    {"one name between blanks", "  a.txt  ", std::nullopt},
    {"two names", "a.txt b.txt", {{"a.txt", "b.txt"}}},
    {"blank runs around and between", "  a.txt    b.txt  ", {{"a.txt", "b.txt"}}},
    {"names kept as typed", "In.Txt oUT.txt", {{"In.Txt", "oUT.txt"}}},
    {"three names", "a b c", std::nullopt},
    {"three names with blank runs", "  a   b   c  ", std::nullopt},
    {"a tab is a name byte", "a.txt\tb.txt", std::nullopt},
    {"tabs inside two names", "\ta\t \tb\t", {{"\ta\t", "\tb\t"}}},
    {"the tail ends at CR", "a.txt\rb.txt", std::nullopt},
    {"text after CR is dropped", "a.txt b.txt\r c.txt", {{"a.txt", "b.txt"}}},
    {"the tail ends at NUL", "a.txt b.txt\0c"sv, {{"a.txt", "b.txt"}}},
    {"a CR first leaves nothing", "\ra.txt b.txt", std::nullopt},
    {"LF is a name byte", "a\nb c", {{"a\nb", "c"}}},
    {"bytes above 0x7F are name bytes", "\xD0\xB0.txt \xFF", {{"\xD0\xB0.txt", "\xFF"}}},
    {"one-byte names", "a b", {{"a", "b"}}},
};

TEST(SplitCommandTail, TakesTheTailApartAsTyped) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.label);
    const std::optional<FileNames> names = SplitCommandTail(io::ByteString(c.tail));
    // Both sides must agree on having names before either is dereferenced below; a mismatch ends
    // the whole test, leaving later rows unrun.
    ASSERT_EQ(names.has_value(), c.names.has_value());
    if (!names) continue;
    EXPECT_EQ(names->input, io::ByteString(c.names->first));
    EXPECT_EQ(names->output, io::ByteString(c.names->second));
  }
}

struct RequestCase {
  std::string_view tail;
  Request request;
};

// The comparison is exact once blanks are trimmed: a tab is no blank, so "--help\t" stays seven
// bytes long and matches neither word, while "--help a.txt" is left to be split as two names.
const RequestCase kRequestCases[] = {
    {"--help", Request::kHelp},
    {"--version", Request::kVersion},
    {"  --help  ", Request::kHelp},
    {"--version\r more", Request::kVersion},
    {"--help\0x"sv, Request::kHelp},
    {"", Request::kNone},
    {"-h", Request::kNone},
    {"-V", Request::kNone},
    {"-?", Request::kNone},
    {"--HELP", Request::kNone},
    {"--Version", Request::kNone},
    {"--help=1", Request::kNone},
    {"--hel", Request::kNone},
    {"\"--help\"", Request::kNone},
    {"--help\t", Request::kNone},
    {"--help a.txt", Request::kNone},
    {"a.txt --version", Request::kNone},
    {"--help --version", Request::kNone},
};

TEST(RequestOf, OnlyTheWholeTailAsOneOfTheTwoWords) {
  for (const RequestCase& c : kRequestCases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(RequestOf(io::ByteString(c.tail)), c.request);
  }
}

}  // namespace
}  // namespace common
