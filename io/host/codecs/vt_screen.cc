#include "io/host/codecs/vt_screen.h"

#include <algorithm>
#include <string>

namespace io::host::codecs {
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
constexpr char kCursorUp[] = "\x1b[A";                 // CUU: up one row
constexpr char kSaveCursor[] = "\0337";                // DECSC
constexpr char kRestoreCursor[] = "\0338";             // DECRC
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
    case Kind::kStart: {
      width_ = operation.columns;
      rows_ = operation.rows;
      // Started again, the terminal's cursor is where the terminal reported it, which is the
      // layer's cursor: it is saved around the scroll region, which homes it, and put back
      // without a row or column of its own, since by the time the terminal reads these bytes
      // another resize may have moved it (it is then asked for again).
      const bool again = operation.row > 0;
      out += kHideCursor;
      out += kWrapOff;
      if (again) out += kSaveCursor;
      out += "\x1b[1;";
      out += std::to_string(rows_ - 1);
      out += 'r';  // DECSTBM: the window is the scroll region
      if (again) out += kRestoreCursor;
      out += kLightGreyOnBlack;
      terminal_row_ = again ? operation.row : 0;
      terminal_column_ = std::min(operation.column, width_);
      return;
    }
    case Kind::kScrollScreen:
      // With the whole screen as the scroll region, IND on the bottom row scrolls it all, and
      // the cursor goes up with its row. Moved by nothing but the terminal's own cursor, as at
      // kStart: on a row other than the bottom one, IND and CUU leave it where it is.
      out += kSaveCursor;
      out += kWholeScreenRegion;
      out += kRestoreCursor;
      out += kIndex;
      out += kCursorUp;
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
    case Kind::kPlaceCursor: {
      const int column = std::min(operation.column, width_);
      if (terminal_row_ != operation.row || terminal_column_ != column) {
        MoveCursor(operation.row, column, out);
      }
      return;
    }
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

}  // namespace io::host::codecs
