#ifndef IO_FILES_TEST_HELPER_H_
#define IO_FILES_TEST_HELPER_H_

// What the file layer's tests share on top of test_support: names and contents as the layer's
// ByteStrings, a test pattern of bytes, and the error code a step leaves.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "io/byte_string.h"
#include "io/errors_test_helper.h"
#include "test_support/files.h"

namespace io::testing {

// The name of a path as the file layer takes it.
inline ByteString NameOf(const std::filesystem::path& path) { return ByteString(path.string()); }

// A fresh folder of its own for each test (test_support::TempDir), with names inside it as the
// file layer takes them.
class TempDir final {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }
  // The name of `file` inside the folder.
  ByteString Name(const std::string& file) const { return NameOf(dir_ / file); }

 private:
  test_support::TempDir dir_;
};

inline void WriteWholeFile(const std::filesystem::path& path, const ByteString& bytes) {
  test_support::WriteFile(path, bytes.view());
}

inline ByteString ReadWholeFile(const std::filesystem::path& path) {
  return ByteString(test_support::ReadFile(path));
}

// `size` bytes of every value in turn, CR, LF, 0x00 included, but no 0x1A.
inline ByteString PatternBytes(std::size_t size) {
  ByteString bytes;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<std::uint8_t>((i * 7 + i / 251) % 256);
    bytes.Append(byte == 0x1A ? std::uint8_t{0x1B} : byte);
  }
  return bytes;
}

}  // namespace io::testing

#endif  // IO_FILES_TEST_HELPER_H_
