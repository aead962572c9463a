#include "io/host/codecs/vt_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace io::host::codecs {
namespace {

using Operation = host::ScreenOperation;
using Kind = Operation::Kind;

// Each byte shows as itself.
const VtScreen::Glyphs& PlainGlyphs() {
  static const VtScreen::Glyphs glyphs = [] {
    VtScreen::Glyphs g;
    for (int byte = 0; byte < 256; ++byte) {
      g[static_cast<std::size_t>(byte)] = std::string(1, static_cast<char>(byte));
    }
    return g;
  }();
  return glyphs;
}

constexpr std::string_view kPrologue = "\x1b[?25l\x1b[?7l\x1b[1;4r\x1b[0;37;40m";

// A 10 x 5 screen, started.
class VtScreenTest : public ::testing::Test {
 protected:
  VtScreenTest() { Encode({.kind = Kind::kStart, .columns = 10, .rows = 5}); }

  std::string Encode(const Operation& operation) {
    std::string out;
    vt_.Encode(operation, out);
    return out;
  }
  std::string Put(int row, int column, std::string characters) {
    return Encode({.kind = Kind::kPut, .row = row, .column = column, .characters = characters});
  }

  VtScreen vt_{PlainGlyphs()};
};

TEST(VtScreenStartTest, HidesTheCursorAndMakesTheWindowTheScrollRegion) {
  VtScreen vt(PlainGlyphs());
  std::string out;
  vt.Encode({.kind = Kind::kStart, .columns = 10, .rows = 5}, out);
  EXPECT_EQ(out, kPrologue);
}

TEST_F(VtScreenTest, ACharacterNextToTheLastNeedsNoMove) {
  EXPECT_EQ(Put(2, 3, "abc"), "\x1b[2;3Habc");
  EXPECT_EQ(Put(2, 6, "d"), "d");
  EXPECT_EQ(Put(3, 1, "e"), "\x1b[3;1He");
  EXPECT_EQ(Put(3, 5, "f"), "\x1b[3;5Hf");
}

TEST_F(VtScreenTest, TheTerminalsCursorStaysOnTheLastColumn) {
  EXPECT_EQ(Put(1, 1, "0123456789"), "\x1b[1;1H0123456789");
  // Wrap is off: after column 10 the terminal's cursor is still there.
  EXPECT_EQ(Put(1, 10, "x"), "x");
}

TEST_F(VtScreenTest, OutputAroundTheEncoderMakesTheNextCharacterMove) {
  Put(2, 1, "a");
  vt_.ForgetCursor();
  EXPECT_EQ(Put(2, 2, "b"), "\x1b[2;2Hb");
}

TEST_F(VtScreenTest, ScrollMovesToTheWindowsLastRowOnlyWhenNotThere) {
  EXPECT_EQ(Encode({.kind = Kind::kScroll, .row = 4, .column = 1}), "\x1b[4;1H\033D");
  EXPECT_EQ(Encode({.kind = Kind::kScroll, .row = 4, .column = 1}), "\033D");
}

TEST_F(VtScreenTest, ClearWindowErasesEveryWindowRowAndNotTheBottomRow) {
  EXPECT_EQ(Encode({.kind = Kind::kClearWindow}),
            "\x1b[1;1H\x1b[2K\x1b[2;1H\x1b[2K\x1b[3;1H\x1b[2K\x1b[4;1H\x1b[2K");
}

TEST_F(VtScreenTest, BellIsTheBellByte) { EXPECT_EQ(Encode({.kind = Kind::kBell}), "\a"); }

// After each drawing the terminal's cursor is where the layer's is, so that the cursor the
// terminal reports after a resize is where the output goes on: moved only when it is not
// there, and on the last column for a full row.
TEST_F(VtScreenTest, TheCursorIsPlacedAtTheLayersCursor) {
  Put(2, 1, "abc");
  EXPECT_EQ(Encode({.kind = Kind::kPlaceCursor, .row = 2, .column = 4}), "");
  EXPECT_EQ(Encode({.kind = Kind::kPlaceCursor, .row = 3, .column = 1}), "\x1b[3;1H");
  EXPECT_EQ(Put(3, 1, "d"), "d");
  Put(4, 1, "0123456789");
  EXPECT_EQ(Encode({.kind = Kind::kPlaceCursor, .row = 4, .column = 11}), "");
  vt_.ForgetCursor();
  EXPECT_EQ(Encode({.kind = Kind::kPlaceCursor, .row = 4, .column = 11}), "\x1b[4;10H");
}

// Started again, the terminal's cursor stands where the terminal reported it: the scroll
// region, which homes it, comes between DECSC and DECRC, and no row or column is sent, since
// the terminal may have been resized again by the time it reads them.
TEST_F(VtScreenTest, AStartAgainKeepsTheTerminalsCursor) {
  EXPECT_EQ(Encode({.kind = Kind::kStart, .row = 3, .column = 7, .columns = 8, .rows = 6}),
            "\x1b[?25l\x1b[?7l\0337\x1b[1;5r\0338\x1b[0;37;40m");
  EXPECT_EQ(Put(3, 7, "x"), "x");
  EXPECT_EQ(Encode({.kind = Kind::kStart, .row = 2, .column = 9, .columns = 8, .rows = 6}),
            "\x1b[?25l\x1b[?7l\0337\x1b[1;5r\0338\x1b[0;37;40m");
  EXPECT_EQ(Encode({.kind = Kind::kPlaceCursor, .row = 2, .column = 9}), "");  // on column 8
}

TEST_F(VtScreenTest, TheEndIsEncodedAsFromAnUnknownCursorAndChangesNothing) {
  Put(4, 1, "0123456789");  // the terminal's cursor is on row 4
  const Operation end[] = {{.kind = Kind::kScroll, .row = 4, .column = 1},
                           {.kind = Kind::kEnd, .row = 4, .column = 1}};
  EXPECT_EQ(vt_.EncodeEnd(end), "\x1b[4;1H\033D\x1b[r\x1b[0m\x1b[?7h\x1b[4;1H\x1b[?25h");
  EXPECT_EQ(Put(4, 10, "x"), "x");  // still where the last character left it
}

}  // namespace
}  // namespace io::host::codecs
