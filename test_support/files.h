#ifndef TEST_SUPPORT_FILES_H_
#define TEST_SUPPORT_FILES_H_

// Temporary folders and whole files, in portable C++ (std::filesystem only), so that a test
// built for any host can use them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A new folder of its own under the system's temporary folder, removed with everything in it
// when the object goes. Its owner may always enter and change it: a test that took those rights
// away does not leave it behind.
class TempDir final {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` as the whole contents of the file, made if missing; throws when it cannot.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The whole contents of the file; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Waits until the contents of the file end with `suffix`; false after the hang limit.
bool WaitForFileEnding(const std::filesystem::path& path, std::string_view suffix);

// Waits until the file holds at least `size` bytes; false after the hang limit.
bool WaitForSize(const std::filesystem::path& path, std::uintmax_t size);

}  // namespace test_support

#endif  // TEST_SUPPORT_FILES_H_
