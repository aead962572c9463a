#ifndef IO_SCREEN_MODEL_H_
#define IO_SCREEN_MODEL_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace io {

// The console screen as the programs see it, and the terminal output that shows it.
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
// Everything is light grey on black. Nothing is written to the terminal before the first byte;
// with it the cursor is hidden, and if the start cursor is on row R the window scrolls up one
// row and the cursor goes to row R - 1.
//
// The terminal output uses ECMA-48/VT sequences: a scroll region for the window, automatic
// wrap off (the model wraps itself), IND to scroll, EL to clear, CUP to move, SGR 37;40.
class ScreenModel final {
 public:
  // The glyph of each byte, already encoded for the terminal; the model keeps the reference.
  using Glyphs = std::array<std::string, 256>;

  // REQUIRES: width >= 1, rows >= 3, the cursor on the screen.
  ScreenModel(int width, int rows, int cursor_row, int cursor_column, const Glyphs& glyphs);

  // Handles `byte` at the cursor and appends the terminal bytes that show it to `out`.
  void Put(std::uint8_t byte, std::string& out);

  // For output that reached the terminal around the model: the terminal's cursor is unknown,
  // so the next character moves it first.
  void ForgetTerminalCursor() { terminal_row_ = 0; }

  // The terminal bytes that end the run: scroll region, wrap and attributes as the terminal
  // had them by default, the cursor visible at the model's cursor (at column 1 of the next
  // row when the row is full). Empty when nothing was written.
  std::string ExitSequence() const;

  int width() const { return width_; }
  int rows() const { return rows_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool started() const { return started_; }

  // The byte stored at a cell (1-based). A cell written by nobody since the start reads as a
  // blank (0x20); the terminal still shows what it had there.
  std::uint8_t cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
  }

 private:
  int last_window_row() const { return rows_ - 1; }
  void Start(std::string& out);
  void NewRow(std::string& out);
  // Scrolls the window up one row. REQUIRES: the terminal's cursor on the window's last row.
  void ScrollWindow(std::string& out);
  void PutCharacter(std::uint8_t byte, std::string& out);
  void MoveTerminalCursor(int row, int column, std::string& out);
  void ClearWindow(std::string& out);

  const int width_;
  const int rows_;
  const Glyphs& glyphs_;
  // 1 <= row_ <= rows_ - 1 once started (row_ may be rows_ before), 1 <= column_ <= width_ + 1.
  int row_;
  int column_;
  bool started_ = false;
  // Where the terminal's own cursor is; terminal_row_ 0 when not known. With wrap off it
  // stays on column W after a character there.
  int terminal_row_ = 0;
  int terminal_column_ = 0;
  // rows_ * width_ bytes, row by row.
  std::vector<std::uint8_t> cells_;
};

}  // namespace io

#endif  // IO_SCREEN_MODEL_H_
