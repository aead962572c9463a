#include "io/console/upper_case.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <utility>

#include "io/byte_string_test_helper.h"
#include "io/console.h"

namespace io::console {
namespace {

// The system's case pairs written out a second time, lower byte to upper byte, from the
// published table (its four pairs of columns one after another), so that a changed pair in the
// code shows here.
// clang-format off
constexpr std::pair<int, int> kPublishedPairs[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E},
    {0x85, 0xB7}, {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0xD2},
    {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
    {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99},
    {0x95, 0xE3}, {0x96, 0xEA}, {0x97, 0xEB}, {0x98, 0x59},
    {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6},
    {0xA2, 0xE0}, {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 0x41},
    {0xA7, 0x4F}, {0xC6, 0xC7}, {0xE4, 0xE5}, {0xE7, 0xE8}, {0xEC, 0xED},
};
// clang-format on

TEST(UpperCaseTest, EveryByte) {
  const std::map<int, int> pairs(std::begin(kPublishedPairs), std::end(kPublishedPairs));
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
}  // namespace io::console
