// The tables' life in one run. A binary of its own, so that nothing has filled the tables
// before the first test looks at them.
#include <gtest/gtest.h>

#include "io/byte_string.h"
#include "recoding/code_tables.h"
#include "recoding/recode.h"

namespace recoding {
namespace {

TEST(CodeTablesLifeTest, EmptyUntilTheFirstRecoderCallThenFilledOnce) {
  EXPECT_FALSE(TablesLoaded);
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(Win1251ToCp866[i], 0) << i;
    ASSERT_EQ(Cp866ToWin1251[i], 0) << i;
  }

  io::ByteString empty;
  RecodeToWin1251(empty.bytes());  // an empty buffer still fills both tables
  EXPECT_TRUE(TablesLoaded);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(Win1251ToCp866[192], 128);
  EXPECT_EQ(Cp866ToWin1251[128], 192);

  // A later call of either recoder does not fill them again: a mark left in a table stays.
  Win1251ToCp866[65] = 1;
  Cp866ToWin1251[65] = 2;
  io::ByteString a{65};
  io::ByteString b{65};
  RecodeToCp866(a.bytes());
  RecodeToWin1251(b.bytes());
  EXPECT_EQ(a, io::ByteString{1});
  EXPECT_EQ(b, io::ByteString{2});
  Win1251ToCp866[65] = 65;
  Cp866ToWin1251[65] = 65;
}

}  // namespace
}  // namespace recoding
