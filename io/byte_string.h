#ifndef IO_BYTE_STRING_H_
#define IO_BYTE_STRING_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace io {

// A string of 8-bit bytes with an explicit length and no terminator: chunks, file names,
// keys and messages. Any byte value, 0 included, may occur.
//
// The system counts positions from 1; here index i is position i + 1. Code that changes a
// string in place (the recoders) works on bytes(), which can change the bytes but never the
// length; only the owner of a string resizes it.
class ByteString final {
 public:
  ByteString() = default;
  // The bytes of `text` as they stand: ByteString("Success!").
  explicit ByteString(std::string_view text) : bytes_(text) {}
  ByteString(std::initializer_list<std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  explicit ByteString(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }

  std::span<std::uint8_t> bytes() { return {Data(), bytes_.size()}; }
  std::span<const std::uint8_t> bytes() const { return {Data(), bytes_.size()}; }
  // The same bytes as characters, for the host's interfaces.
  std::string_view view() const { return bytes_; }
  // Read-only, a string is its bytes, as a std::string is its std::string_view: functions that
  // only read bytes (PrintToFile) take a span, and a string passes as it is.
  // NOLINTNEXTLINE(google-explicit-constructor)
  operator std::span<const std::uint8_t>() const { return bytes(); }

  // For the owner of the string: new bytes after the last, or none at all.
  void Append(std::span<const std::uint8_t> more) {
    bytes_.append(reinterpret_cast<const char*>(more.data()), more.size());
  }
  void Append(std::uint8_t byte) { bytes_.push_back(static_cast<char>(byte)); }
  void Clear() { bytes_.clear(); }

  // Same length, same bytes in the same order.
  friend bool operator==(const ByteString&, const ByteString&) = default;

 private:
  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(bytes_.data()); }
  const std::uint8_t* Data() const { return reinterpret_cast<const std::uint8_t*>(bytes_.data()); }

  std::string bytes_;
};

// `byte` with a to z upper-cased and every other byte as it is: the upper-casing of names (the
// devices' names, the echo lines, a report's module), and the ASCII half of the console's
// UpperCase.
constexpr std::uint8_t UpperCaseAscii(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

}  // namespace io

#endif  // IO_BYTE_STRING_H_
