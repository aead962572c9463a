#ifndef IO_HOST_CODECS_WINDOWS_ERROR_KINDS_H_
#define IO_HOST_CODECS_WINDOWS_ERROR_KINDS_H_

#include <cstdint>

#include "io/host/files_host.h"

namespace io::host::codecs {

// The kind of a Windows error number (GetLastError after a file call). The numbers below 0x60
// are the extended error numbers of MS-DOS, which Windows kept, so each maps to the kind whose
// code the file layer gives for that MS-DOS answer; the others are what MS-DOS did not have
// (full disks reported as such, names the system refuses, pipes). Every other number is
// kOther. Pure: no call of the host, so it is tested on every host.
HostFailure FailureOfWindowsError(std::uint32_t error_number);

}  // namespace io::host::codecs

#endif  // IO_HOST_CODECS_WINDOWS_ERROR_KINDS_H_
