#ifndef COMMON_DRIVER_H_
#define COMMON_DRIVER_H_

#include "io/byte_string.h"
#include "io/program.h"

namespace common {

// Takes the command tail apart into an input and an output name and converts the one into the
// other (ConvertFile), or writes the usage text (front_end::ShowUsage). Returns the run's exit
// status: 1 after a failure report, otherwise 0.
int RunConverter();

// Echoes the names, asks before replacing an existing output, copies the input to the output
// in chunks of at most 1024 bytes through front_end::ConvertBuffer, and reports "Success!" or
// the first failure. The input ends at its end or at its first 0x1A, wherever that lies;
// "Success!" comes only once the output is closed with its last bytes written. With redirected
// input the replace prompt reads standard input to its end, which ends the run there (the
// console layer's EndOfRedirectedInput passes through). Returns the run's exit status:
// kStatusConverted after "Success!", kStatusFailureReported after a failure report,
// kStatusNotConverted after the answer N.
io::ExitStatus ConvertFile(io::ByteString input_name, io::ByteString output_name);

// Whether a file of that name exists: a regular file (readable or not), a FIFO (probed without
// waiting for a writer) or a device. Never blocks. Leaves the current error code at 0.
bool FileExists(io::ByteString name);

}  // namespace common

#endif  // COMMON_DRIVER_H_
