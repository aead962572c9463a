#include "io/console/upper_case.h"

#include <gtest/gtest.h>

#include <map>

#include "io/byte_string_test_helper.h"
#include "io/console.h"

namespace io {
namespace {

TEST(UpperCaseTest, EveryByte) {
  std::map<int, int> pairs;
  for (const CasePair& pair : kUpperCasePairs) pairs[pair.lower] = pair.upper;
  ASSERT_EQ(pairs.size(), 32u);
  for (int byte = 0; byte < 256; ++byte) {
    int expected = byte;
    if (byte >= 'a' && byte <= 'z') expected = byte - 0x20;
    if (const auto pair = pairs.find(byte); pair != pairs.end()) expected = pair->second;
    const ByteString upper = UpperCase(ByteString{static_cast<std::uint8_t>(byte)});
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(int{upper[0]}, expected) << "byte " << byte;
  }
}

TEST(UpperCaseTest, TheCasesThePromptMeets) {
  EXPECT_EQ(UpperCase(ByteString{0x98}), ByteString("Y"));  // capital Sha
  EXPECT_EQ(UpperCase(ByteString{0x81}), ByteString{0x9A});
  EXPECT_EQ(UpperCase(ByteString{0x9A}), ByteString{0x9A});
  EXPECT_EQ(UpperCase(ByteString{0xAE}), ByteString{0xAE});
  EXPECT_EQ(UpperCase(ByteString{0xA0}), ByteString{0xB5});
  EXPECT_EQ(UpperCase(ByteString("n")), ByteString("N"));
  EXPECT_EQ(UpperCase(ByteString("y")), ByteString("Y"));
}

TEST(UpperCaseTest, KeepsLengthAndOrder) {
  EXPECT_EQ(UpperCase(ByteString{}), ByteString{});
  EXPECT_EQ(UpperCase(ByteString{0x00, 'a', 0x98, 'Z', 0x00, 0xE4, 0x0D}),
            (ByteString{0x00, 'A', 'Y', 'Z', 0x00, 0xE5, 0x0D}));
  // Two-byte keys stay two bytes: 0 and a scan code that happens to be a letter's byte.
  EXPECT_EQ(UpperCase(ByteString{0x00, 0x3B}), (ByteString{0x00, 0x3B}));
}

}  // namespace
}  // namespace io
