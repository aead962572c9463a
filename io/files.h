#ifndef IO_FILES_H_
#define IO_FILES_H_

#include <cstdint>
#include <limits>
#include <span>

#include "io/byte_string.h"
#include "io/errors.h"

namespace io {

// Sequential files under numbers 1 to 255. A failing operation stores its error code and
// hands the failure to the guard (Fail, io/errors.h): it returns no result, and a value it
// would have stored is not stored.
//
// An input file ends at its physical end or at its first byte 0x1A, whichever comes first
// (a character device has no 0x1A end). Output holds exactly the bytes printed, nothing
// inserted, nothing appended.

using FileNumber = std::int16_t;

enum class FileMode : std::int16_t { kInput = 1, kOutput = 2 };

// Selects the default buffer; a positive record length sets the buffer size.
inline constexpr std::int16_t kDefaultRecordLength = -1;

// The lowest number from 1 up under which no file is open; 0 when all 255 are in use (which
// OpenFile refuses with 52). Never fails, reserves nothing.
FileNumber FreeFileNumber();

// Opens `name`, exactly as given, under `number`. An output file is created if missing and is
// not cut at the open: it is cut at its first write-out, at the latest at its close.
// Names of the form KYBD:, SCRN:, CONS: (any case, anything after the colon ignored) are the
// layer's own devices; COM1: COM2: LPT1: LPT2: LPT3: PIPE: fail with 80.
//
// Checks, in this order: a number outside 0 to 255: 52; an empty name: 52; a file name holding
// a byte below 0x20, '*' or '?': 64; number 0: 52; a number in use: 55; a record length of 0
// or below other than kDefaultRecordLength: 5; KYBD: for output, SCRN: or CONS: for input: 54;
// the run's own terminal (the console's keyboard and screen, such as /dev/tty) for input: 54,
// after the host has opened and closed it.
// Same-file rule, by the identity of the file the host opened (links and other spellings of a
// name are the same file; so is whatever the name leads to by the time it is opened): an input
// fails with 55 if the file is open for output, an output if it is open at all; the console's
// standard output counts as a file open for output; character devices are exempt. The file is
// opened once, and a clash closes it again before one byte of it is read, written or cut. The
// host's refusals map to codes by InputOpenErrorCode and OutputOpenErrorCode
// (io/files/failure_codes.h).
//
// The buffer is 64 KiB (or the record length) for a disk file, a pipe or a FIFO; a character
// device is read one byte at a time and keeps no printed bytes waiting. Without a record
// length, a file on disk that has moved 1 MiB through full bufferfuls goes on with a larger
// buffer: for input kInputBufferLimit (io/files/files.cc), for output the host's long write size
// (host::LongWriteSize(), io/host/files_host.h).
// No memory for the record or its buffer fails with 7 before the host is asked, so that no
// new file is made.
void OpenFile(const ByteString& name, FileNumber number, std::int16_t record_length, FileMode mode);

// Opens `name` for output as OpenFile does, except that a file of the host is only made new
// (O_EXCL, CREATE_NEW): when the name is taken (by a file, a device, a link, even one that
// leads nowhere) it returns false, with nothing opened and no failure, so that the caller can
// ask before it replaces what is there. True when the file is open.
bool OpenNewFile(const ByteString& name, FileNumber number, std::int16_t record_length);

// The length in bytes, 0x1A bytes and what follows them included (of an output: after its
// waiting bytes are written out, so the cut has happened). 5 on KYBD: and SCRN:, 54 on CONS:,
// 63 when the host cannot position an output. An input with no length (a pipe, a FIFO, a
// terminal or another character device, or a file that the host cannot position at its end,
// such as most files under /proc) reports kUnknownLength, so that
// the bytes left after any position stay positive and the input is read until its end; so
// does a file that holds more bytes than the host's length counts (the kernel's files of 0
// bytes), which FileLength finds by reading the next bufferful once the length is reached.
std::int64_t FileLength(FileNumber number);

inline constexpr std::int64_t kUnknownLength = std::numeric_limits<std::int64_t>::max();

// True when the next byte is missing or is 0x1A (on a character device: missing). Consumes
// nothing, but may read the next bufferful: on a pipe, a FIFO or a terminal it waits until a
// byte or the end arrives. Fails with 54 on an output, 5 on KYBD: and SCRN:, 54 on CONS:.
bool AtEndOfFile(FileNumber number);

// The 1-based position of the next byte to be read or written (1 + the bytes handed out or
// printed, also on an input with no length); for an input ended by 0x1A, the position of that
// 0x1A. 0 for KYBD:, SCRN: and CONS:. Asks nothing of the host.
std::int64_t FilePosition(FileNumber number);

// Reads exactly `count` bytes into `into`, unchanged. If the end comes first: fails with 62,
// the bytes taken are consumed, and `into` keeps its previous value (as on every failure).
// Allocates nothing once `into` has grown to the count.
void ReadBytes(std::int32_t count, FileNumber number, ByteString& into);

// Reads up to `count` bytes and hands them out where they lie: exactly `count`, or fewer when
// the end comes first (none when the input is at its end). How the driver reads a chunk, so
// that a 0x1A inside a chunk or the short last chunk of a pipe ends the input without losing
// the bytes before it. The bytes are the caller's to change in place until it prints them or
// the next operation on `number`, and stay where they are until then: in the file's buffer
// when one bufferful holds them all (a chunk in the middle of a file on disk), otherwise in a
// string of the file's own, so that no byte is copied on the way and nothing is allocated
// once that string has grown to the count. Fails as ReadBytes does, except that an end before
// `count` bytes is no failure: 52, 62 on an output file, 5 for a negative count, or the code
// of a failed read of the host.
std::span<std::uint8_t> ReadUpTo(std::int32_t count, FileNumber number);

// Reads whole chunks of `chunk_size` bytes, as many in one go as the input's buffer holds before
// its next 0x1A or the end of the bufferful, and at most `most` of them (a `most` below 1 counts
// as 1), and hands them out where they lie as one span of a multiple of `chunk_size` bytes: the
// same bytes, with the same outcome, as that many calls of ReadUpTo(chunk_size) would hand out,
// none of which meets the end. When not even one whole chunk lies there (the buffer is used up,
// or the end comes within the next chunk), exactly ReadUpTo(chunk_size, number). The bytes are
// the caller's as ReadUpTo's are. Fails as ReadUpTo does.
std::span<std::uint8_t> ReadChunks(std::int32_t chunk_size, std::int64_t most, FileNumber number);

// Succeeds when `name` denotes a file that exists (a regular file, readable or not, a FIFO, a
// device, or the layer's KYBD: device); fails otherwise with the code OpenFile for input
// would leave (53, 76, 64, 54, 80, 75 for a directory ...). Opens nothing and never blocks.
// What it finds may change before an open: it decides a question, never what is opened.
void ProbeFile(const ByteString& name);

// The code ProbeFile would fail with, 0 when it would succeed, given back rather than failed
// with, so that a question about a name that is not there costs no failure. A name that is no
// name at all (empty, or with a byte no name may hold) still fails, as in ProbeFile.
ErrorCode ProbeFileCode(const ByteString& name);

// Writes `text` to the file, with no line end. A disk file keeps the bytes in its buffer until
// it is full (a print of a bufferful or more is then written straight from `text`). Bytes
// printed just as ReadUpTo or ReadChunks handed them out, one span after another, are not
// copied: they wait where they lie in the input's buffer, are written out from there as soon as
// they make a bufferful (what runs past it waits for the next), and move into this file's
// buffer only if that input reads on or closes first. A
// character device gets the whole print by its end, without its 0x1A bytes, written straight
// from `text`. 52, 54 on an input. A failed write maps by WriteErrorCode
// (io/files/failure_codes.h); on a full disk the file is closed at once and its number freed.
void PrintToFile(FileNumber number, std::span<const std::uint8_t> text);

// Closes the file under `number`: an output file's waiting bytes are written out first (and
// the file cut if that has not happened yet). A number with no file open: nothing happens.
// If the write-out or the close fails, the file is closed all the same and the operation fails.
void CloseFile(FileNumber number);

// Closes every open file (as CloseFile with a count of 0), also when some of them fail to
// close; then fails with the code of the first failure.
void CloseAllFiles();

}  // namespace io

#endif  // IO_FILES_H_
