#ifndef IO_FILES_LOANS_H_
#define IO_FILES_LOANS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "io/files.h"

namespace io::files {

// The loan of an input's bytes to an output, by file number: bytes that ReadUpTo or ReadChunks
// handed out where they lie in an input's buffer, and that were printed to an output just as
// they were handed out, wait for their write-out there rather than being copied.
//
// The invariant: an output holds lent bytes of one input at most, an input lends to one output
// at most, and an output holds lent bytes exactly while its input lends to it. The file layer
// keeps what the loan stands on: the lent bytes lie in the input's buffer as it handed them out
// (it ends the input's loans before it reads into that buffer again or frees it, and the
// output's own buffer is empty while it holds any).
class Loans {
 public:
  // Input `input` has handed out `bytes` of its buffer: its last hand-out, which replaces any
  // hand-out before it, of this input or another.
  void HandOut(FileNumber input, std::span<const std::uint8_t> bytes);

  // Input `input` reads into its buffer again, or closes: its last hand-out, if it is, ends.
  void EndHandOut(FileNumber input);

  // The input that may lend `text` to `output`, 0 when none may: `text` is exactly the last
  // hand-out, its input lends to no other output, and `text` follows in that input's buffer the
  // bytes `output` holds as lent (or it holds none). The hand-out ends when one may.
  FileNumber LenderOf(FileNumber output, std::span<const std::uint8_t> text);

  // `output` holds `bytes` of `input`'s buffer as lent, after those it holds already, which they
  // follow (LenderOf said that `input` may lend them).
  void Lend(FileNumber input, FileNumber output, std::span<const std::uint8_t> bytes);

  // The bytes `output` holds as lent.
  std::span<const std::uint8_t> Lent(FileNumber output) const;

  // The output that holds bytes of `input` as lent, 0 when none does.
  FileNumber BorrowerOf(FileNumber input) const;

  // Ends the loan of `output`, if it has one: it holds no lent bytes, and its input lends to it
  // no longer.
  void End(FileNumber output);

  // Copies the bytes `output` holds as lent to `buffer` and ends its loan. The count of bytes
  // copied (0 when it held none).
  std::size_t TakeHome(FileNumber output, std::uint8_t* buffer);

 private:
  struct Loan {
    std::span<const std::uint8_t> lent;  // of an output
    FileNumber lender = 0;               // of an output: the input it holds lent bytes of
    FileNumber borrower = 0;             // of an input: the output that holds its bytes as lent
  };
  Loan& At(FileNumber number) { return loans_[static_cast<std::size_t>(number)]; }
  const Loan& At(FileNumber number) const { return loans_[static_cast<std::size_t>(number)]; }

  FileNumber handed_out_by_ = 0;
  std::span<const std::uint8_t> handed_out_;
  std::array<Loan, 256> loans_{};
};

}  // namespace io::files

#endif  // IO_FILES_LOANS_H_
