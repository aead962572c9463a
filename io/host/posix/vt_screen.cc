#include "io/host/posix/vt_screen.h"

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

// CUP: the cursor to row, column (1-based).
void AppendCursorPosition(int row, int column, std::string& out) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

}  // namespace

void VtScreen::Encode(const host::ScreenOperation& operation, std::string& out) {
  using Kind = host::ScreenOperation::Kind;
  switch (operation.kind) {
    case Kind::kStart:
      width_ = operation.columns;
      rows_ = operation.rows;
      out += kHideCursor;
      out += kWrapOff;
      out += "\x1b[1;";
      out += std::to_string(rows_ - 1);
      out += 'r';  // DECSTBM: the window is the scroll region; this homes the cursor
      out += kLightGreyOnBlack;
      terminal_row_ = 0;
      return;
    case Kind::kScrollScreen:
      // With the whole screen as the scroll region, IND on the bottom row scrolls it all.
      out += kWholeScreenRegion;
      AppendCursorPosition(operation.rows, 1, out);
      out += kIndex;
      terminal_row_ = 0;
      return;
    case Kind::kPut: {
      int column = operation.column;
      for (const char byte : operation.characters) {
        if (terminal_row_ != operation.row || terminal_column_ != column) {
          MoveCursor(operation.row, column, out);
        }
        out += glyphs_[static_cast<unsigned char>(byte)];
        terminal_column_ = std::min(column + 1, width_);
        ++column;
      }
      return;
    }
    case Kind::kScroll:
      // IND scrolls only on the bottom margin, so the terminal's cursor must be on that row.
      if (terminal_row_ != operation.row) MoveCursor(operation.row, operation.column, out);
      out += kIndex;
      return;
    case Kind::kClearWindow:
      for (int row = 1; row <= rows_ - 1; ++row) {
        MoveCursor(row, 1, out);
        out += kEraseLine;
      }
      return;
    case Kind::kBell:
      out += kBell;
      return;
    case Kind::kEnd:
      out += kWholeScreenRegion;
      out += kDefaultAttributes;
      out += kWrapOn;
      AppendCursorPosition(operation.row, operation.column, out);
      out += kShowCursor;
      return;
  }
}

std::string VtScreen::EncodeEnd(std::span<const host::ScreenOperation> operations) const {
  VtScreen fresh = *this;
  fresh.ForgetCursor();
  std::string out;
  for (const host::ScreenOperation& operation : operations) fresh.Encode(operation, out);
  return out;
}

void VtScreen::MoveCursor(int row, int column, std::string& out) {
  AppendCursorPosition(row, column, out);
  terminal_row_ = row;
  terminal_column_ = column;
}

}  // namespace io
