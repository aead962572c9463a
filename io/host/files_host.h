#ifndef IO_HOST_FILES_HOST_H_
#define IO_HOST_FILES_HOST_H_

#include <cstddef>
#include <cstdint>

#include "io/byte_string.h"
#include "io/errors.h"

// The host's files, for the file layer (io/files.cc). Every call returns its result or the kind
// of its failure; none throws, none keeps state. Names are passed exactly as given.
namespace io::host {

// An open handle of the host.
enum class FileHandle : std::intptr_t {};

enum class FileType : std::uint8_t {
  kRegular,          // a disk file: it has a length, and an output one is cut
  kStream,           // a pipe, a FIFO or a socket: no length
  kCharacterDevice,  // a terminal or another character device: no length, no 0x1A end
  kBlockDevice,      // a disk as a whole: a length, never cut
};

// What tells one file from another, however it is named.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileInfo {
  FileType type = FileType::kRegular;
  FileIdentity identity{};
};

// A directory is a failure (kIsDirectory) of every call that takes a name.
struct OpenResult {
  bool ok = false;
  HostFailure failure = HostFailure::kOther;  // when !ok
  FileHandle handle{};                        // when ok
  FileInfo info{};                            // when ok
};

// What `name` denotes, without opening it (so never blocking): handle is not set.
OpenResult Probe(const ByteString& name);

// Opens an existing file for reading.
OpenResult OpenForInput(const ByteString& name);

// Opens a file for writing, creating it (mode 0666 less the umask) when it is missing. Cuts
// nothing: an existing file keeps its bytes.
OpenResult OpenForOutput(const ByteString& name);

struct CountResult {
  bool ok = false;
  HostFailure failure = HostFailure::kOther;  // when !ok
  std::int64_t count = 0;                     // when ok
};

// One read of at most `size` bytes into `into`; a count of 0 is the end of the file.
CountResult Read(FileHandle handle, std::uint8_t* into, std::size_t size);

// The file's length, from its end; the position of the next read or write is kept.
CountResult Length(FileHandle handle);

struct Status {
  bool ok = false;
  HostFailure failure = HostFailure::kOther;  // when !ok
};

// Writes all `size` bytes, or fails.
Status Write(FileHandle handle, const std::uint8_t* bytes, std::size_t size);

// Ends the file at position 0 (it was opened for writing and nothing has been written).
Status CutToEmpty(FileHandle handle);

// Closes the handle: it is gone also when this fails.
Status Close(FileHandle handle);

}  // namespace io::host

#endif  // IO_HOST_FILES_HOST_H_
