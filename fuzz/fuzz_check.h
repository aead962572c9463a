#ifndef FUZZ_FUZZ_CHECK_H_
#define FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "test_support/files.h"

// A broken rule ends the fuzz run at once, so that libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: model mismatch: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)

// A file named `name` in a temporary folder of the fuzz run's own, removed with the folder when
// the run ends, however it ends short of a crash.
inline std::filesystem::path ScratchFile(const char* name) {
  static const test_support::TempDir folder;
  return folder / name;
}

#endif  // FUZZ_FUZZ_CHECK_H_
