#include "recoding/recode.h"

#include <gtest/gtest.h>

#include <vector>

#include "io/byte_string_test_helper.h"
#include "recoding/code_tables.h"

namespace recoding {
namespace {

using io::ByteString;

ByteString AllBytes() {
  ByteString all;
  for (int b = 0; b < 256; ++b) all.Append(static_cast<std::uint8_t>(b));
  return all;
}

ByteString ToWin1251(ByteString text) {
  RecodeToWin1251(text.bytes());
  return text;
}
ByteString ToCp866(ByteString text) {
  RecodeToCp866(text.bytes());
  return text;
}

TEST(RecodeTest, EmptyBufferStaysEmpty) {
  EXPECT_EQ(ToWin1251({}), ByteString{});
  EXPECT_EQ(ToCp866({}), ByteString{});
}

TEST(RecodeTest, ZeroStaysZero) {
  EXPECT_EQ(ToWin1251({0, 0}), (ByteString{0, 0}));
  EXPECT_EQ(ToCp866({0, 0}), (ByteString{0, 0}));
}

TEST(RecodeTest, AsciiPassesExceptThreeCp866ControlBytes) {
  for (int b = 0; b < 128; ++b) {
    const ByteString one{static_cast<std::uint8_t>(b)};
    EXPECT_EQ(ToCp866(one), one) << b;
    const int expected = b == 15 ? 164 : b == 20 ? 182 : b == 21 ? 167 : b;
    EXPECT_EQ(ToWin1251(one), ByteString{static_cast<std::uint8_t>(expected)}) << b;
  }
}

TEST(RecodeTest, LetterSpotValuesBothWays) {
  const ByteString cp866{128, 159, 160, 175, 224, 239, 240, 241};
  const ByteString win1251{192, 223, 224, 239, 240, 255, 168, 184};
  EXPECT_EQ(ToWin1251(cp866), win1251);
  EXPECT_EQ(ToCp866(win1251), cp866);
}

TEST(RecodeTest, AllByteValuesGiveTheTableInIndexOrder) {
  const ByteString to_win1251 = ToWin1251(AllBytes());
  const ByteString to_cp866 = ToCp866(AllBytes());
  ASSERT_EQ(to_win1251.size(), 256u);
  ASSERT_EQ(to_cp866.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(to_win1251[i], Cp866ToWin1251[i]) << i;
    EXPECT_EQ(to_cp866[i], Win1251ToCp866[i]) << i;
  }
}

// Lengths around the driver's chunk, at every position and from unaligned starts.
TEST(RecodeTest, EveryPositionOfLongBuffersIsRecoded) {
  for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 1023u, 1024u, 1025u, 65537u}) {
    ByteString text;
    for (std::size_t i = 0; i < length; ++i) text.Append(static_cast<std::uint8_t>(i * 7 + 3));
    const ByteString recoded = ToWin1251(text);
    ASSERT_EQ(recoded.size(), length);
    for (std::size_t i = 0; i < length; ++i) {
      ASSERT_EQ(recoded[i], Cp866ToWin1251[text[i]]) << "length " << length << " at " << i;
    }
  }
}

TEST(RecodeTest, BoxDrawingDoesNotComeBack) {
  const ByteString box{201, 205, 187};  // ╔ ═ ╗
  const ByteString there = ToWin1251(box);
  EXPECT_EQ(there, (ByteString{227, 61, 172}));
  EXPECT_EQ(ToCp866(there), (ByteString{163, 61, 191}));
}

// Calls in turn in the two directions, on buffers long enough for the vector kernels: each call
// recodes by its own direction's table as it stands, whatever the calls before it did (a
// kernel that kept the map of an earlier call, or a table filled again, would show here).
// The expected bytes are spot values of the published grids, written out.
TEST(RecodeTest, TwoCallsRecodeAlike) {
  const ByteString cp866{15, 128, 201, 251, 255, 196, 65, 0};
  const ByteString cp866_in_win1251{164, 192, 227, 118, 160, 45, 65, 0};
  const ByteString win1251{152, 168, 185, 133, 192, 150, 65, 0};
  const ByteString win1251_in_cp866{95, 240, 252, 58, 128, 45, 65, 0};
  const auto repeated = [](const ByteString& eight) {
    ByteString long_text;
    for (int i = 0; i < 40; ++i) long_text.Append(eight.bytes());
    return long_text;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(ToWin1251(repeated(cp866)), repeated(cp866_in_win1251));
    EXPECT_EQ(ToCp866(repeated(win1251)), repeated(win1251_in_cp866));
  }
}

}  // namespace
}  // namespace recoding
