#ifndef FUZZ_FUZZ_CHECK_H_
#define FUZZ_FUZZ_CHECK_H_

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A broken rule ends the fuzz run at once, so that libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: model mismatch: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)

// A file named `name` in a new temporary folder of `target`'s own, removed with the folder
// when the fuzz run ends, however it ends short of a crash. Call once, at initialisation.
inline std::filesystem::path ScratchFile(const char* target, const char* name) {
  std::string folder =
      (std::filesystem::temp_directory_path() / (std::string(target) + ".XXXXXX")).string();
  FUZZ_CHECK(mkdtemp(folder.data()) != nullptr);
  static std::filesystem::path kept_folder;
  kept_folder = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(kept_folder, ignored);
  });
  return std::filesystem::path(folder) / name;
}

#endif  // FUZZ_FUZZ_CHECK_H_
