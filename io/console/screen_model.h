#ifndef IO_CONSOLE_SCREEN_MODEL_H_
#define IO_CONSOLE_SCREEN_MODEL_H_

#include <cstdint>
#include <vector>

#include "io/host/console_host.h"

namespace io::console {

// The console screen as the programs see it, and the screen operations that show it.
//
// W columns by R rows; text goes into a window of rows 1 to R - 1, and row R is never written,
// scrolled or cleared. The cursor is 1-based; column W + 1 means the row is full and the next
// character goes to the next row (deferred wrap). Bytes are handled at the cursor:
//
//   7 (BEL)          the bell; the cursor stays
//   9 (TAB)          spaces up to the next column 9, 17, 25, ...; at least one
//   10 (LF), 13 (CR) new row: column 1 of the next row; on the window's last row the window
//                    scrolls up one row instead, its new bottom row blank
//   11 (VT)          cursor to row 1, column 1
//   12 (FF)          the window cleared, cursor to row 1, column 1
//   28, 29, 30, 31   cursor right, left, up, down, without leaving the window
//   any other byte   a character: at column W + 1 a new row first; then the byte is stored at
//                    the cursor and the column goes up by one
//
// Nothing is shown before the first byte; with it the screen output starts (kStart), and if
// the start cursor is on row R the window scrolls up one row and the cursor goes to row R - 1.
// Characters next to each other on a row go out as one kPut.
class ScreenModel final {
 public:
  using Operations = std::vector<host::ScreenOperation>;

  // REQUIRES: width >= 1, rows >= 3, the cursor on the screen.
  ScreenModel(int width, int rows, int cursor_row, int cursor_column);

  // Handles `byte` at the cursor and appends the screen operations that show it to `out`.
  void Put(std::uint8_t byte, Operations& out) { Put(byte, out, width_); }

  // The same for a writer whose lines are `line_width` columns long: a character that would
  // go past that column goes to the next row first, as at the screen's own width.
  // REQUIRES: line_width >= 1.
  void Put(std::uint8_t byte, Operations& out, int line_width);

  // Starts the output again, at once, on a screen now `width` by `rows` whose cursor is at
  // `cursor_row`, `cursor_column` (after it was resized, or given to the user and taken
  // again; column `width` + 1 keeps a full row full): the cells as new, then kStart with the
  // cursor. With the cursor on the bottom row the whole screen first scrolls up one row
  // (kScrollScreen), so that what stands on that row stays with what follows, and the cursor
  // goes up with it.
  // REQUIRES: as for the constructor.
  void Restart(int width, int rows, int cursor_row, int cursor_column, Operations& out);

  // The operation that ends a drawing: the screen's own cursor put at the model's.
  host::ScreenOperation CursorOperation() const;

  // The operations that end the run's screen output: the cursor at the model's cursor (at
  // column 1 of the next row when the row is full, the window scrolled first when that row is
  // the window's last). Empty when nothing was written.
  Operations EndOperations() const;

  bool started() const { return started_; }
  int width() const { return width_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

  // The byte stored at a cell (1-based). A cell written by nobody since the start reads as a
  // blank (0x20); the screen still shows what it had there.
  std::uint8_t cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }

 private:
  int last_window_row() const { return rows_ - 1; }
  void Start(Operations& out);
  void NewRow(Operations& out);
  // Scrolls the window up one row, with the cursor on the window's last row.
  void ScrollWindow(Operations& out);
  // Stores `byte` at the cursor; past `line_width` (or a full row) on the next row.
  void PutCharacter(std::uint8_t byte, Operations& out, int line_width);
  void ClearWindow(Operations& out);

  int width_;
  int rows_;
  // 1 <= row_ <= rows_ - 1 once started (row_ may be rows_ before), 1 <= column_ <= width_ + 1.
  int row_;
  int column_;
  bool started_ = false;
  // rows_ * width_ bytes, row by row.
  std::vector<std::uint8_t> cells_;
};

}  // namespace io::console

#endif  // IO_CONSOLE_SCREEN_MODEL_H_
