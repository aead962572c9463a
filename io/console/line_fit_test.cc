#include "io/console/line_fit.h"

#include <gtest/gtest.h>

namespace io::console {
namespace {

struct FitCase {
  int column;
  std::size_t length;
  bool line_end_first;
};

TEST(LineFitTest, LineEndOnlyWhenPastColumnOneAndTheTextDoesNotFit) {
  constexpr int kWidth = 80;
  // clang-format off
  const FitCase cases[] = {
      {1, 0, false},   {1, 80, false},  {1, 100, false},  // column 1: never
      {40, 41, false},                                    // exactly fills the rest
      {40, 42, true},  {40, 50, true},                    // one byte too many; 50 at 40
      {35, 1, false},                                     // the answer after the prompt
      {81, 0, false},  {81, 1, true},                     // a full screen row
      {80, 1, false},  {80, 2, true},
      {101, 0, true},  {101, 5, true},                    // a redirected line past the width
      {2, 79, false},  {2, 80, true},
  };
  // clang-format on
  for (const FitCase& c : cases) {
    EXPECT_EQ(NeedsLineEnd(c.column, c.length, kWidth), c.line_end_first)
        << "column " << c.column << ", length " << c.length;
  }
}

TEST(LineFitTest, FollowsTheWidth) {
  EXPECT_FALSE(NeedsLineEnd(100, 33, 132));
  EXPECT_TRUE(NeedsLineEnd(100, 34, 132));
  EXPECT_TRUE(NeedsLineEnd(40, 2, 40));
}

}  // namespace
}  // namespace io::console
