#ifndef IO_HOST_CODECS_VT_SCREEN_H_
#define IO_HOST_CODECS_VT_SCREEN_H_

#include <array>
#include <span>
#include <string>

#include "io/host/console_host.h"

namespace io::host::codecs {

// Screen operations as the bytes of a terminal that takes ECMA-48/VT sequences: a scroll
// region for the window, automatic wrap off (the screen model wraps itself), IND to scroll, EL
// to clear, CUP to move, SGR 37;40, DECTCEM to hide and show the cursor, DECSC and DECRC to
// keep the cursor across a change of the scroll region. Keeps where the terminal's own cursor
// is, so that a character next to the last one needs no move.
class VtScreen final {
 public:
  // The glyph of each byte, already encoded for the terminal; the encoder keeps the reference.
  using Glyphs = std::array<std::string, 256>;

  explicit VtScreen(const Glyphs& glyphs) : glyphs_(glyphs) {}

  // Appends the terminal bytes of `operation` to `out`.
  void Encode(const host::ScreenOperation& operation, std::string& out);

  // For output that reached the terminal around the encoder: the terminal's cursor is unknown,
  // so the next character moves it first.
  void ForgetCursor() { terminal_row_ = 0; }

  // The terminal bytes of the operations that end the screen output, encoded as from a cursor
  // not known (so that they hold whatever reached the terminal before them). Changes nothing.
  std::string EncodeEnd(std::span<const host::ScreenOperation> operations) const;

 private:
  void MoveCursor(int row, int column, std::string& out);

  const Glyphs& glyphs_;
  // From kStart.
  int width_ = 0;
  int rows_ = 0;
  // Where the terminal's own cursor is; terminal_row_ 0 when not known. With wrap off it
  // stays on column W after a character there.
  int terminal_row_ = 0;
  int terminal_column_ = 0;
};

}  // namespace io::host::codecs

#endif  // IO_HOST_CODECS_VT_SCREEN_H_
