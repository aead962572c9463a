#ifndef IO_HOST_POSIX_WRITE_LOOP_H_
#define IO_HOST_POSIX_WRITE_LOOP_H_

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "io/host/files_host.h"
#include "io/host/posix/errno_failure.h"

namespace io::host {

// Writes all `size` bytes to `descriptor` through `write_call`: write(2) in the file services,
// or in a test a stand-in with its signature, for the answers that no real descriptor gives on
// demand. A call cut short by a signal before it wrote anything is made again; after a partial
// write the rest is written; a call that writes nothing and reports no error is kShortWrite
// (going on would loop for ever); any other failure is the kind of its errno.
template <typename WriteCall>
Status WriteEveryByte(WriteCall&& write_call, int descriptor, const std::uint8_t* bytes,
                      std::size_t size) {
  while (size > 0) {
    const ssize_t count = write_call(descriptor, bytes, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return {.failure = FailureOfErrno(errno)};
    }
    if (count == 0) return {.failure = HostFailure::kShortWrite};
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return {.ok = true};
}

}  // namespace io::host

#endif  // IO_HOST_POSIX_WRITE_LOOP_H_
