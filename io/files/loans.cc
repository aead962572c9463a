#include "io/files/loans.h"

#include <cstring>

namespace io::files {

void Loans::HandOut(FileNumber input, std::span<const std::uint8_t> bytes) {
  handed_out_by_ = input;
  handed_out_ = bytes;
}

void Loans::EndHandOut(FileNumber input) {
  if (handed_out_by_ != input) return;
  handed_out_by_ = 0;
  handed_out_ = {};
}

FileNumber Loans::LenderOf(FileNumber output, std::span<const std::uint8_t> text) {
  if (handed_out_by_ == 0) return 0;
  if (text.data() != handed_out_.data() || text.size() != handed_out_.size()) return 0;
  const FileNumber lender = handed_out_by_;
  const FileNumber borrower = At(lender).borrower;
  if (borrower != 0 && borrower != output) return 0;
  const std::span<const std::uint8_t> lent = At(output).lent;
  if (!lent.empty() && text.data() != lent.data() + lent.size()) return 0;
  handed_out_by_ = 0;
  handed_out_ = {};
  return lender;
}

void Loans::Lend(FileNumber input, FileNumber output, std::span<const std::uint8_t> bytes) {
  Loan& loan = At(output);
  loan.lent = {loan.lent.empty() ? bytes.data() : loan.lent.data(),
               loan.lent.size() + bytes.size()};
  loan.lender = input;
  At(input).borrower = output;
}

std::span<const std::uint8_t> Loans::Lent(FileNumber output) const { return At(output).lent; }

FileNumber Loans::BorrowerOf(FileNumber input) const { return At(input).borrower; }

void Loans::End(FileNumber output) {
  Loan& loan = At(output);
  if (loan.lender == 0) return;
  At(loan.lender).borrower = 0;
  loan.lent = {};
  loan.lender = 0;
}

std::size_t Loans::TakeHome(FileNumber output, std::uint8_t* buffer) {
  const std::span<const std::uint8_t> lent = Lent(output);
  if (lent.empty()) return 0;
  std::memcpy(buffer, lent.data(), lent.size());
  End(output);
  return lent.size();
}

}  // namespace io::files
