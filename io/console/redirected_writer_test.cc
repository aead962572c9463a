/*
 * Checks the writer in three ways: single bytes with the column each leaves, all 256 values in one
 * run, and a line longer than a usual screen. Each test appends to a string of its own and
 * compares it with literal expectations.
 */
#include "io/console/redirected_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace io::console {
namespace {

struct ByteCase {
  std::string before;  // written first, to put the column somewhere
  std::uint8_t byte;
  std::string written;  // what the byte becomes
  int column_after;
};

TEST(RedirectedWriterTest, ByteTable) {
  const ByteCase cases[] = {
      {"", '\n', "\r\n", 1},
      {"abc", '\n', "\r\n", 1},
      {"", '\r', "\r\n", 1},
      {"abc", '\r', "\r\n", 1},
      {"abc", '\v', "\v", 1},
      {"abc", '\f', "\f", 1},
      {"", '\t', "\t", 9},
      {"abcdefg", '\t', "\t", 9},
      {"abcdefgh", '\t', "\t", 17},
      {"abcdefghijklmnop", '\t', "\t", 25},
      {"", 'x', "x", 2},
      {"", 0x00, std::string(1, '\0'), 2},
      {"", 0x07, "\a", 2},
      {"", 0x08, "\b", 2},
      {"", 0x1B, "\x1b", 2},
      {"", 0x1C, "\x1c", 2},
      {"", 0x7F, "\x7f", 2},
      {"", 0x98, "\x98", 2},
      {"", 0xFF, "\xff", 2},
  };
  for (const ByteCase& c : cases) {
    RedirectedWriter writer;
    std::string out;
    for (const char b : c.before) writer.Put(static_cast<std::uint8_t>(b), out);
    // The prefix only sets the column, which the writer holds itself, so emptying the string
    // leaves just what the tested byte becomes.
    out.clear();
    writer.Put(c.byte, out);
    EXPECT_EQ(out, c.written) << "byte " << int{c.byte} << " after \"" << c.before << '"';
    EXPECT_EQ(writer.column(), c.column_after)
        << "byte " << int{c.byte} << " after \"" << c.before << '"';
  }
}

TEST(RedirectedWriterTest, EveryByteOtherThanLineEndsPassesUnchanged) {
  RedirectedWriter writer;
  std::string out;
  std::string expected;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    writer.Put(static_cast<std::uint8_t>(byte), out);
    expected += byte == '\n' || byte == '\r' ? std::string("\r\n")
                                             : std::string(1, static_cast<char>(byte));
  }
  EXPECT_EQ(out, expected);
}

// The writer breaks no line itself: 100 characters from column 1 leave column 101 and no added
// bytes.
TEST(RedirectedWriterTest, ColumnGoesPastTheWidth) {
  RedirectedWriter writer;
  std::string out;
  for (int i = 0; i < 100; ++i) writer.Put('x', out);
  EXPECT_EQ(writer.column(), 101);
  EXPECT_EQ(out, std::string(100, 'x'));
}

}  // namespace
}  // namespace io::console
