/*
 * Makes, fills, reads and watches files for tests. The two waits poll a file that another process
 * may still be writing, so they take a missing file as not ready yet, where ReadFile would throw.
 */
#include "test_support/files.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "test_support/wait.h"

namespace test_support {

TempDir::TempDir() {
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // create_directory is false for a name that exists already: another test's, so try again.
  do {
    path_ = base / ("test." + std::to_string(random()) + "." + std::to_string(random()));
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Rights come back first, since remove_all cannot empty a folder that its owner may not enter or
  // write. Errors are dropped because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush brings a failed write to light here; a failed open has already set the stream's fail
  // state and ends here too.
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool WaitForFileEnding(const std::filesystem::path& path, std::string_view suffix) {
  return WaitUntil([&] {
    std::error_code error;
    return std::filesystem::exists(path, error) && ReadFile(path).ends_with(suffix);
  });
}

bool WaitForSize(const std::filesystem::path& path, std::uintmax_t size) {
  return WaitUntil([&] {
    std::error_code error;
    const std::uintmax_t now = std::filesystem::file_size(path, error);
    // On failure file_size gives the largest value, which would pass for any size, so the error is
    // checked first.
    return !error && now >= size;
  });
}

}  // namespace test_support
