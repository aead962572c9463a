#ifndef IO_CONSOLE_REDIRECTED_WRITER_H_
#define IO_CONSOLE_REDIRECTED_WRITER_H_

#include <cstdint>
#include <string>

namespace io::console {

// The byte table of redirected output with its column counter. Every line end leaves as
// CR LF; every other byte leaves unchanged:
//
//   byte            bytes written   column afterwards
//   LF (10), CR (13) CR LF           1
//   VT (11), FF (12) the byte        1
//   TAB (9)          the byte        the next tab stop: 9, 17, 25, ...
//   any other        the byte        one more
class RedirectedWriter final {
 public:
  // Appends what `byte` becomes to `out` and moves the column counter.
  void Put(std::uint8_t byte, std::string& out);

  // The column counter back to 1 without a line end: the line goes on at the start of a row
  // that the screen's cursor already stands on.
  void StartLine() { column_ = 1; }

  // The column counter: 1 at start. It stands in for the cursor column in the line-fit rule.
  int column() const { return column_; }

 private:
  int column_ = 1;
};

}  // namespace io::console

#endif  // IO_CONSOLE_REDIRECTED_WRITER_H_
