#ifndef IO_FILES_TEST_HELPER_H_
#define IO_FILES_TEST_HELPER_H_

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "io/byte_string.h"
#include "io/errors.h"
#include "io/files.h"

namespace io::testing {

// A fresh folder of its own for each test, removed with everything in it.
class TempDir final {
 public:
  TempDir() {
    std::random_device random;
    do {
      path_ = std::filesystem::temp_directory_path() /
              ("files_test." + std::to_string(random()) + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The name of `file` inside the folder, as the file layer takes it.
  ByteString Name(const std::string& file) const { return ByteString((path_ / file).string()); }

 private:
  std::filesystem::path path_;
};

inline ByteString NameOf(const std::filesystem::path& path) { return ByteString(path.string()); }

inline void WriteWholeFile(const std::filesystem::path& path, const ByteString& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.view().data(), static_cast<std::streamsize>(bytes.size()));
}

inline ByteString ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return ByteString(bytes.str());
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

// Runs `step` under continue-on-error mode; the error code it leaves (0 when it succeeded).
inline ErrorCode CodeOf(const std::function<void()>& step) {
  ContinueOnError guard;
  guard(step);
  return CurrentErrorCode();
}

}  // namespace io::testing

#endif  // IO_FILES_TEST_HELPER_H_
