#include "io/screen_model.h"

#include <algorithm>
#include <string>

namespace io {
namespace {

// The terminal sequences, all ECMA-48 or DEC VT:
constexpr char kHideCursor[] = "\x1b[?25l";            // DECTCEM off
constexpr char kShowCursor[] = "\x1b[?25h";            // DECTCEM on
constexpr char kWrapOff[] = "\x1b[?7l";                // DECAWM off
constexpr char kWrapOn[] = "\x1b[?7h";                 // DECAWM on
constexpr char kLightGreyOnBlack[] = "\x1b[0;37;40m";  // SGR
constexpr char kDefaultAttributes[] = "\x1b[0m";       // SGR
constexpr char kWholeScreenRegion[] = "\x1b[r";        // DECSTBM, homes the cursor
constexpr char kIndex[] = "\033D";                     // IND: down, scrolling at the bottom margin
constexpr char kEraseLine[] = "\x1b[2K";               // EL, in the current background
constexpr char kBell[] = "\a";

void AppendNumber(int value, std::string& out) { out += std::to_string(value); }

// CUP: the cursor to row, column (1-based).
void AppendCursorPosition(int row, int column, std::string& out) {
  out += "\x1b[";
  AppendNumber(row, out);
  out += ';';
  AppendNumber(column, out);
  out += 'H';
}

}  // namespace

ScreenModel::ScreenModel(int width, int rows, int cursor_row, int cursor_column,
                         const Glyphs& glyphs)
    : width_(width),
      rows_(rows),
      glyphs_(glyphs),
      row_(cursor_row),
      column_(cursor_column),
      cells_(static_cast<std::size_t>(width * rows), std::uint8_t{' '}) {}

void ScreenModel::Put(std::uint8_t byte, std::string& out) {
  if (!started_) Start(out);
  switch (byte) {
    case 7:
      out += kBell;
      return;
    case 9:
      do {
        PutCharacter(' ', out);
      } while ((column_ - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      NewRow(out);
      return;
    case 11:
      row_ = 1;
      column_ = 1;
      return;
    case 12:
      ClearWindow(out);
      row_ = 1;
      column_ = 1;
      return;
    case 28:
      if (column_ < width_) ++column_;  // a full row stays full
      return;
    case 29:
      column_ = std::max(std::min(column_ - 1, width_), 1);
      return;
    case 30:
      row_ = std::max(row_ - 1, 1);
      return;
    case 31:
      row_ = std::min(row_ + 1, last_window_row());
      return;
    default:
      PutCharacter(byte, out);
      return;
  }
}

void ScreenModel::Start(std::string& out) {
  started_ = true;
  out += kHideCursor;
  out += kWrapOff;
  out += "\x1b[1;";
  AppendNumber(last_window_row(), out);
  out += 'r';  // DECSTBM: the window is the scroll region; this homes the cursor
  out += kLightGreyOnBlack;
  terminal_row_ = 0;
  if (row_ == rows_) {
    // Output never goes onto the bottom row: the window makes room above it.
    row_ = last_window_row();
    MoveTerminalCursor(row_, column_, out);
    ScrollWindow(out);
  }
}

void ScreenModel::ScrollWindow(std::string& out) {
  out += kIndex;
  std::copy(cells_.begin() + width_, cells_.begin() + (rows_ - 1) * width_, cells_.begin());
  std::fill_n(cells_.begin() + (rows_ - 2) * width_, width_, std::uint8_t{' '});
}

void ScreenModel::NewRow(std::string& out) {
  column_ = 1;
  if (row_ < last_window_row()) {
    ++row_;
    return;
  }
  // IND scrolls only on the bottom margin, so the terminal's cursor must be on that row.
  if (terminal_row_ != row_) MoveTerminalCursor(row_, 1, out);
  ScrollWindow(out);
}

void ScreenModel::PutCharacter(std::uint8_t byte, std::string& out) {
  if (column_ == width_ + 1) NewRow(out);
  if (terminal_row_ != row_ || terminal_column_ != column_) {
    MoveTerminalCursor(row_, column_, out);
  }
  out += glyphs_[byte];
  cells_[static_cast<std::size_t>((row_ - 1) * width_ + (column_ - 1))] = byte;
  terminal_column_ = std::min(column_ + 1, width_);
  ++column_;
}

void ScreenModel::MoveTerminalCursor(int row, int column, std::string& out) {
  AppendCursorPosition(row, column, out);
  terminal_row_ = row;
  terminal_column_ = column;
}

void ScreenModel::ClearWindow(std::string& out) {
  for (int row = 1; row <= last_window_row(); ++row) {
    MoveTerminalCursor(row, 1, out);
    out += kEraseLine;
  }
  std::fill_n(cells_.begin(), (rows_ - 1) * width_, std::uint8_t{' '});
}

std::string ScreenModel::ExitSequence() const {
  std::string out;
  if (!started_) return out;
  int row = row_;
  if (column_ == width_ + 1) {
    // The full row's new row, as the next character would make it.
    if (row < last_window_row()) {
      ++row;
    } else {
      AppendCursorPosition(row, 1, out);
      out += kIndex;
    }
  }
  const int column = column_ == width_ + 1 ? 1 : column_;
  out += kWholeScreenRegion;
  out += kDefaultAttributes;
  out += kWrapOn;
  AppendCursorPosition(row, column, out);
  out += kShowCursor;
  return out;
}

}  // namespace io
