#ifndef IO_CONSOLE_LINE_FIT_H_
#define IO_CONSOLE_LINE_FIT_H_

#include <cstddef>

namespace io::console {

// The line-fit rule of WriteText and WriteLine: whether a line end must come before a text of
// `length` bytes written at `column` (1-based; the cursor column on the screen, the column
// counter when redirected) on lines of `width` columns. A text that exactly fills the rest of
// the line stays where it is; at column 1 nothing comes first, however long the text.
// The column may lie past the width (a redirected line longer than the width).
constexpr bool NeedsLineEnd(int column, std::size_t length, int width) {
  return column > 1 && static_cast<long long>(length) > width - column + 1;
}

}  // namespace io::console

#endif  // IO_CONSOLE_LINE_FIT_H_
