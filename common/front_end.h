#ifndef COMMON_FRONT_END_H_
#define COMMON_FRONT_END_H_

#include <cstdint>
#include <span>

// The two procedures through which the shared module reaches back into the program. Each
// program's front end defines both; they are what make a program fenwold or marrish.
namespace front_end {

// Writes the program's usage text.
void ShowUsage();

// Recodes in place, in the program's direction, the bytes of one chunk or of several chunks
// read in one turn; nothing else.
void ConvertBuffer(std::span<std::uint8_t> buffer);

}  // namespace front_end

#endif  // COMMON_FRONT_END_H_
