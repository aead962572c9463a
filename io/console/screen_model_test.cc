#include "io/console/screen_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "io/host/codecs/vt_screen.h"

namespace io::console {
namespace {

// Each byte shows as one ASCII character: printable bytes as themselves, the rest as '#'.
const host::codecs::VtScreen::Glyphs& TestGlyphs() {
  static const host::codecs::VtScreen::Glyphs glyphs = [] {
    host::codecs::VtScreen::Glyphs g;
    for (int byte = 0; byte < 256; ++byte) {
      g[static_cast<std::size_t>(byte)] =
          std::string(1, byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '#');
    }
    return g;
  }();
  return glyphs;
}

// A screen model with the terminal encoder that shows it.
struct Terminal {
  Terminal(int width, int rows, int row, int column) : model(width, rows, row, column) {}

  void Put(std::uint8_t byte, std::string& out) {
    ScreenModel::Operations operations;
    model.Put(byte, operations);
    for (const host::ScreenOperation& operation : operations) vt.Encode(operation, out);
  }

  // The terminal bytes that end the run now.
  std::string ExitSequence() const { return vt.EncodeEnd(model.EndOperations()); }

  int cursor_row() const { return model.cursor_row(); }
  int cursor_column() const { return model.cursor_column(); }
  std::uint8_t cell(int row, int column) const { return model.cell(row, column); }

  ScreenModel model;
  host::codecs::VtScreen vt{TestGlyphs()};
};

// A small screen, W x R, written to as the console writes: the terminal bytes are kept.
class ScreenModelTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 10;
  static constexpr int kRows = 5;

  void Start(int row, int column) { screen_.emplace(kWidth, kRows, row, column); }

  void Write(std::string_view bytes) {
    for (const char b : bytes) screen_->Put(static_cast<std::uint8_t>(b), out_);
  }

  // Row `row` as its stored bytes.
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= kWidth; ++column) {
      text += static_cast<char>(screen_->cell(row, column));
    }
    return text;
  }

  std::pair<int, int> Cursor() const { return {screen_->cursor_row(), screen_->cursor_column()}; }

  std::optional<Terminal> screen_;
  std::string out_;
};

TEST_F(ScreenModelTest, DeferredWrapAtTheLastColumn) {
  Start(1, 1);
  Write("0123456789");
  EXPECT_EQ(Cursor(), std::make_pair(1, kWidth + 1));  // pending, not yet on row 2
  Write("\r");
  EXPECT_EQ(Cursor(), std::make_pair(2, 1));  // a full row and its line end: one row
  Write("0123456789ab");
  EXPECT_EQ(Row(2), "0123456789");
  EXPECT_EQ(Row(3), "ab        ");
  EXPECT_EQ(Cursor(), std::make_pair(3, 3));
}

TEST_F(ScreenModelTest, LineEndsAndScrollingOnTheWindowsLastRow) {
  Start(1, 1);
  Write("a\rb\nc\rd\re");  // five rows' worth on a window of four
  EXPECT_EQ(Row(1), "b         ");
  EXPECT_EQ(Row(2), "c         ");
  EXPECT_EQ(Row(3), "d         ");
  EXPECT_EQ(Row(4), "e         ");
  EXPECT_EQ(Row(5), "          ");  // the bottom row is never written
  EXPECT_EQ(Cursor(), std::make_pair(4, 2));
  Write("\r");
  EXPECT_EQ(Row(1), "c         ");
  EXPECT_EQ(Row(4), "          ");  // scrolled in blank
  EXPECT_EQ(Cursor(), std::make_pair(4, 1));
}

TEST_F(ScreenModelTest, WrapOnTheWindowsLastRowScrolls) {
  Start(4, 1);
  Write("0123456789x");
  EXPECT_EQ(Row(3), "0123456789");
  EXPECT_EQ(Row(4), "x         ");
  EXPECT_EQ(Row(5), "          ");
  EXPECT_EQ(Cursor(), std::make_pair(4, 2));
}

TEST_F(ScreenModelTest, StartOnTheBottomRowScrollsTheWindowFirst) {
  Start(kRows, 1);
  EXPECT_EQ(out_, "");  // nothing before the first byte
  Write("a");
  EXPECT_EQ(Cursor(), std::make_pair(kRows - 1, 2));
  EXPECT_EQ(Row(kRows - 1), "a         ");
  EXPECT_EQ(Row(kRows), "          ");
  EXPECT_NE(out_.find("\033D"), std::string::npos);  // the scroll itself
}

TEST_F(ScreenModelTest, StartOnRowOneKeepsThePlace) {
  Start(1, 4);
  Write("ab");
  EXPECT_EQ(Row(1), "   ab     ");
  EXPECT_EQ(Cursor(), std::make_pair(1, 6));
}

TEST_F(ScreenModelTest, FormFeedClearsTheWindowAndHomes) {
  Start(1, 1);
  Write("aaa\rbbb\rccc");
  Write("\f");
  for (int row = 1; row < kRows; ++row) EXPECT_EQ(Row(row), "          ") << row;
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  Write("x");
  EXPECT_EQ(Row(1), "x         ");
  // The clear addresses the window's rows only; the whole-screen erase is never sent.
  EXPECT_EQ(out_.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(out_.find("\x1b[J"), std::string::npos);
}

TEST_F(ScreenModelTest, VerticalTabHomesWithoutClearing) {
  Start(1, 1);
  Write("aaa\rbbb\vX");
  EXPECT_EQ(Row(1), "Xaa       ");
  EXPECT_EQ(Row(2), "bbb       ");
  EXPECT_EQ(Cursor(), std::make_pair(1, 2));
}

struct MoveCase {
  int row, column;
  char byte;
  int row_after, column_after;
};

TEST_F(ScreenModelTest, CursorMovesStayInTheWindow) {
  const MoveCase cases[] = {
      {2, 5, 28, 2, 6}, {2, 10, 28, 2, 10},  // right; not past column W
      {2, 5, 29, 2, 4}, {2, 1, 29, 2, 1},    // left; not before column 1
      {2, 5, 30, 1, 5}, {1, 5, 30, 1, 5},    // up; not above row 1
      {2, 5, 31, 3, 5}, {4, 5, 31, 4, 5},    // down; not onto the bottom row
  };
  for (const MoveCase& c : cases) {
    Start(1, 1);
    Write("\v");
    for (int row = 1; row < c.row; ++row) Write("\x1f");
    for (int column = 1; column < c.column; ++column) Write("\x1c");
    ASSERT_EQ(Cursor(), std::make_pair(c.row, c.column));
    Write(std::string(1, c.byte));
    EXPECT_EQ(Cursor(), std::make_pair(c.row_after, c.column_after))
        << "byte " << int{c.byte} << " at " << c.row << "," << c.column;
  }
}

TEST_F(ScreenModelTest, LeftFromAFullRowGoesToTheLastColumnAndRightKeepsItFull) {
  Start(1, 1);
  Write("0123456789\x1dX");
  EXPECT_EQ(Row(1), "012345678X");
  EXPECT_EQ(Cursor(), std::make_pair(1, kWidth + 1));
  Write("\x1c");
  EXPECT_EQ(Cursor(), std::make_pair(1, kWidth + 1));
  Write("Y");
  EXPECT_EQ(Row(1), "012345678X");
  EXPECT_EQ(Row(2), "Y         ");
}

struct TabCase {
  int column;
  int column_after;
  int spaces;
};

TEST(ScreenModelTabTest, SpacesToTheNextStop) {
  const TabCase cases[] = {{1, 9, 8},   {2, 9, 7},   {8, 9, 1},  {9, 17, 8},
                           {16, 17, 1}, {73, 81, 8}, {80, 81, 1}};
  for (const TabCase& c : cases) {
    Terminal screen(80, 25, 1, c.column);
    std::string out;
    screen.Put('\t', out);
    EXPECT_EQ(screen.cursor_column(), c.column_after) << "from " << c.column;
    EXPECT_EQ(screen.cursor_row(), 1);
  }
}

TEST(ScreenModelTabTest, TabOnAFullRowGoesOnOnTheNextRow) {
  Terminal screen(80, 25, 1, 1);
  std::string out;
  for (int i = 0; i < 80; ++i) screen.Put('x', out);
  screen.Put('\t', out);
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_column(), 9);
  EXPECT_EQ(screen.cell(2, 1), ' ');
}

TEST_F(ScreenModelTest, EveryOtherByteIsACharacter) {
  Start(1, 1);
  Write(std::string_view("\x00\x01\x08\x1b\x7f\x98", 6));
  EXPECT_EQ(Row(1), std::string("\x00\x01\x08\x1b\x7f\x98    ", 10));
  EXPECT_EQ(out_.substr(out_.size() - 6), "######");
}

TEST_F(ScreenModelTest, BellRingsAndTheCursorStays) {
  Start(2, 3);
  Write("\a");
  EXPECT_EQ(Cursor(), std::make_pair(2, 3));
  EXPECT_EQ(out_.back(), '\a');
  EXPECT_EQ(Row(2), "          ");
}

// The terminal bytes: the cursor hidden and the window made a scroll region before anything
// shows, light grey on black, and no cursor address ever on the bottom row.
TEST_F(ScreenModelTest, TerminalOutputNeverAddressesTheBottomRow) {
  Start(kRows, 1);
  Write("first");
  const std::string_view prologue = "\x1b[?25l\x1b[?7l\x1b[1;4r\x1b[0;37;40m";
  EXPECT_EQ(out_.substr(0, prologue.size()), prologue);
  Write("\r0123456789abc\fxyz\vq\x1f\x1f\x1f\x1f\x1fz\r\r\r\r\r\r\t\t\t");
  const std::regex cursor_position("\x1b\\[(\\d+);(\\d+)H");
  int addresses = 0;
  for (auto it = std::sregex_iterator(out_.begin(), out_.end(), cursor_position);
       it != std::sregex_iterator(); ++it) {
    ++addresses;
    EXPECT_LT(std::stoi((*it)[1]), kRows) << it->str().substr(1);
    EXPECT_LE(std::stoi((*it)[2]), kWidth) << it->str().substr(1);
  }
  EXPECT_GT(addresses, 0);
  EXPECT_EQ(Row(kRows), "          ");
}

TEST_F(ScreenModelTest, ExitSequenceLeavesTheCursorAtTheLayersCursor) {
  Start(1, 1);
  EXPECT_EQ(screen_->ExitSequence(), "");  // nothing written: nothing to restore
  Write("ab\rcd");
  EXPECT_EQ(screen_->ExitSequence(), "\x1b[r\x1b[0m\x1b[?7h\x1b[2;3H\x1b[?25h");
  Write("\r");
  EXPECT_EQ(screen_->ExitSequence(), "\x1b[r\x1b[0m\x1b[?7h\x1b[3;1H\x1b[?25h");
}

TEST_F(ScreenModelTest, ExitSequenceAfterAFullRowStartsTheNextRow) {
  Start(2, 1);
  Write("0123456789");
  EXPECT_EQ(screen_->ExitSequence(), "\x1b[r\x1b[0m\x1b[?7h\x1b[3;1H\x1b[?25h");
  Start(4, 1);
  Write("0123456789");  // on the window's last row the window scrolls first
  EXPECT_EQ(screen_->ExitSequence(), "\x1b[4;1H\033D\x1b[r\x1b[0m\x1b[?7h\x1b[4;1H\x1b[?25h");
}

// A writer of shorter lines than the screen's (the screen device's 80 on a wider screen) goes
// to the next row past its own last column; the screen's own width still holds for the rest.
TEST(ScreenModelLineWidthTest, ANarrowerLineWrapsAtItsOwnWidth) {
  ScreenModel model(12, 5, 1, 1);
  ScreenModel::Operations operations;
  for (const char byte : std::string_view("abcdefghij\t")) {
    model.Put(static_cast<std::uint8_t>(byte), operations, 8);
  }
  EXPECT_EQ(model.cell(1, 8), 'h');
  EXPECT_EQ(model.cell(1, 9), ' ');  // never written past column 8
  EXPECT_EQ(model.cell(2, 1), 'i');
  EXPECT_EQ(model.cell(2, 2), 'j');
  EXPECT_EQ(model.cursor_row(), 2);
  EXPECT_EQ(model.cursor_column(), 9);  // the TAB's spaces up to the stop
  model.Put('k', operations);           // the screen's own width: column 9 is on the row
  EXPECT_EQ(model.cell(2, 9), 'k');
}

// Started again after a resize: the new size, cells as new, kStart at once; on the bottom row
// the whole screen scrolls up one first, so that the output goes on right above it.
TEST(ScreenModelRestartTest, StartsAgainInTheNewSize) {
  ScreenModel model(10, 5, 1, 1);
  ScreenModel::Operations operations;
  model.Put('a', operations);
  operations.clear();
  model.Restart(6, 4, 2, 3, operations);
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_EQ(operations[0].kind, host::ScreenOperation::Kind::kStart);
  EXPECT_EQ(operations[0].columns, 6);
  EXPECT_EQ(operations[0].rows, 4);
  EXPECT_EQ(model.cell(1, 1), ' ');
  model.Put('b', operations);
  EXPECT_EQ(model.cell(2, 3), 'b');
  EXPECT_EQ(model.width(), 6);
}

TEST(ScreenModelRestartTest, OnTheBottomRowTheWholeScreenScrollsFirst) {
  Terminal screen(10, 5, 1, 1);
  std::string out;
  screen.Put('a', out);
  ScreenModel::Operations operations;
  screen.model.Restart(10, 6, 6, 4, operations);
  ASSERT_EQ(operations.size(), 2u);
  EXPECT_EQ(operations[0].kind, host::ScreenOperation::Kind::kScrollScreen);
  EXPECT_EQ(operations[1].kind, host::ScreenOperation::Kind::kStart);
  EXPECT_EQ(screen.cursor_row(), 5);
  EXPECT_EQ(screen.cursor_column(), 4);
  std::string terminal;
  for (const host::ScreenOperation& operation : operations) screen.vt.Encode(operation, terminal);
  // The whole screen as the scroll region, IND on its bottom row and the cursor up with its
  // row, then the new window; the terminal's cursor never moved to a row or column of its own.
  EXPECT_EQ(terminal,
            "\0337\x1b[r\0338\033D\x1b[A"
            "\x1b[?25l\x1b[?7l\0337\x1b[1;5r\0338\x1b[0;37;40m");
  EXPECT_EQ(operations[1].row, 5);
  EXPECT_EQ(operations[1].column, 4);
}

// The cursor after a drawing is the model's, a full row's included (column W + 1).
TEST(ScreenModelCursorTest, TheCursorOperationIsTheModelsCursor) {
  ScreenModel model(4, 5, 2, 1);
  ScreenModel::Operations operations;
  for (const char byte : std::string_view("abcd")) {
    model.Put(static_cast<std::uint8_t>(byte), operations);
  }
  host::ScreenOperation cursor = model.CursorOperation();
  EXPECT_EQ(cursor.kind, host::ScreenOperation::Kind::kPlaceCursor);
  EXPECT_EQ(cursor.row, 2);
  EXPECT_EQ(cursor.column, 5);
  model.Put('\r', operations);
  cursor = model.CursorOperation();
  EXPECT_EQ(cursor.row, 3);
  EXPECT_EQ(cursor.column, 1);
}

}  // namespace
}  // namespace io::console
