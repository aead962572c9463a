// Forced into every file of the fuzz build. clang 14 over the GNU C++ library offers no
// std::source_location: the library's <source_location> needs a builtin that clang gained only
// later. The file layer's failure reports take one for the place of a failure, so the fuzz
// build supplies the same interface over the builtins clang 14 has. Nothing reads it here
// beyond the unguarded failure report.
#ifndef FUZZ_SOURCE_LOCATION_SHIM_H_
#define FUZZ_SOURCE_LOCATION_SHIM_H_

#include <version>

#if defined(__cplusplus) && !defined(__cpp_lib_source_location) && \
    !__has_builtin(__builtin_source_location)
#include <cstdint>

namespace std {

struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           std::uint_least32_t line = __builtin_LINE(),
                                           std::uint_least32_t column = __builtin_COLUMN()) {
    source_location where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

}  // namespace std

#endif
#endif  // FUZZ_SOURCE_LOCATION_SHIM_H_
