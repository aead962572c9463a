/*
 * Keeps a byte per screen cell and turns output bytes into the operations that show them. The
 * first Put emits the start; after it a byte may move the cursor with no operation at all, while
 * the helpers that change cells_ append the matching operation to the caller's list. Restart
 * replaces size, cursor and cells together; CursorOperation and EndOperations only read them.
 */
#include "io/console/screen_model.h"

#include <algorithm>

namespace io::console {
namespace {

using Operation = host::ScreenOperation;
using Kind = Operation::Kind;

}  // namespace

ScreenModel::ScreenModel(int width, int rows, int cursor_row, int cursor_column)
    : width_(width),
      rows_(rows),
      row_(cursor_row),
      column_(cursor_column),
      cells_(static_cast<std::size_t>(width * rows), std::uint8_t{' '}) {}

void ScreenModel::Put(std::uint8_t byte, Operations& out, int line_width) {
  if (!started_) Start(out);
  switch (byte) {
    case 7:
      out.push_back({.kind = Kind::kBell});
      return;
    // On a full row of 80 the first space wraps to column 1 of the next row, and the loop runs on
    // to column 9.
    case 9:
      do {
        PutCharacter(' ', out, line_width);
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
      // From a full row of width 10, column 11 becomes 10, so the next character overwrites the
      // last one.
      column_ = std::max(std::min(column_ - 1, width_), 1);
      return;
    case 30:
      row_ = std::max(row_ - 1, 1);
      return;
    case 31:
      row_ = std::min(row_ + 1, last_window_row());
      return;
    default:
      PutCharacter(byte, out, line_width);
      return;
  }
}

void ScreenModel::Start(Operations& out) {
  started_ = true;
  out.push_back({.kind = Kind::kStart, .columns = width_, .rows = rows_});
  if (row_ == rows_) {
    // Output never goes onto the bottom row: the window makes room above it.
    row_ = last_window_row();
    ScrollWindow(out);
  }
}

void ScreenModel::Restart(int width, int rows, int cursor_row, int cursor_column, Operations& out) {
  width_ = width;
  rows_ = rows;
  row_ = cursor_row;
  column_ = cursor_column;
  cells_.assign(static_cast<std::size_t>(width * rows), std::uint8_t{' '});
  started_ = true;
  if (row_ == rows_) {
    // Must precede kStart, which sets the window: the bottom row has to scroll too.
    out.push_back({.kind = Kind::kScrollScreen, .rows = rows_});
    row_ = last_window_row();
  }
  out.push_back(
      {.kind = Kind::kStart, .row = row_, .column = column_, .columns = width_, .rows = rows_});
}

void ScreenModel::ScrollWindow(Operations& out) {
  out.push_back({.kind = Kind::kScroll, .row = row_, .column = column_});
  // With 10 columns and 5 rows, cells 10 to 39 move to 0 and cells 30 to 39 turn blank; row 5
  // stays untouched.
  std::copy(cells_.begin() + width_, cells_.begin() + (rows_ - 1) * width_, cells_.begin());
  std::fill_n(cells_.begin() + (rows_ - 2) * width_, width_, std::uint8_t{' '});
}

void ScreenModel::NewRow(Operations& out) {
  column_ = 1;
  if (row_ < last_window_row()) {
    ++row_;
    return;
  }
  ScrollWindow(out);
}

void ScreenModel::PutCharacter(std::uint8_t byte, Operations& out, int line_width) {
  if (column_ > std::min(width_, line_width)) NewRow(out);
  cells_[static_cast<std::size_t>((row_ - 1) * width_ + (column_ - 1))] = byte;
  // A kPut at column 3 holding two characters grows only if the cursor is at column 5 of that row.
  Operation* last = out.empty() ? nullptr : &out.back();
  if (last != nullptr && last->kind == Kind::kPut && last->row == row_ &&
      last->column + static_cast<int>(last->characters.size()) == column_) {
    last->characters += static_cast<char>(byte);
  } else {
    out.push_back({.kind = Kind::kPut,
                   .row = row_,
                   .column = column_,
                   .characters = {static_cast<char>(byte)}});
  }
  ++column_;
}

void ScreenModel::ClearWindow(Operations& out) {
  out.push_back({.kind = Kind::kClearWindow});
  std::fill_n(cells_.begin(), (rows_ - 1) * width_, std::uint8_t{' '});
}

host::ScreenOperation ScreenModel::CursorOperation() const {
  return {.kind = Kind::kPlaceCursor, .row = row_, .column = column_};
}

ScreenModel::Operations ScreenModel::EndOperations() const {
  Operations out;
  if (!started_) return out;
  // Works on copies, so the model can go on afterwards. With 10 columns and 5 rows, a full row 2
  // ends at row 3, column 1; a full row 4 scrolls and ends at row 4, column 1.
  int row = row_;
  if (column_ == width_ + 1) {
    // The full row's new row, as the next character would make it.
    if (row < last_window_row()) {
      ++row;
    } else {
      out.push_back({.kind = Kind::kScroll, .row = row, .column = 1});
    }
  }
  const int column = column_ == width_ + 1 ? 1 : column_;
  out.push_back({.kind = Kind::kEnd, .row = row, .column = column});
  return out;
}

}  // namespace io::console
