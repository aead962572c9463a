#ifndef IO_HOST_FILES_HOST_H_
#define IO_HOST_FILES_HOST_H_

#include <cstddef>
#include <cstdint>

#include "io/byte_string.h"

// The host's files, for the file layer (io/files/files.cc). Every call returns its result or the
// kind of its failure; none throws, none keeps state. Names are passed exactly as given.
namespace io::host {

// What went wrong in a call, by kind. The host names the kind; the file layer turns it into an
// error code by the operation that failed.
enum class HostFailure : std::uint8_t {
  kNotFound,      // no such file, in a directory that exists
  kPathNotFound,  // a directory of the name is missing or is not one, or links loop
  kAccessDenied,  // no permission
  kIsDirectory,   // the name is a directory
  kTooManyFiles,  // no more handles, for the process or the system
  kNameTooLong,   // the name or one of its components
  kNoDevice,      // the device behind the name is not there
  kIo,            // the device failed
  kReadOnly,      // the file system is read-only
  kBusy,          // the file is a program that is running
  kNoSpace,       // the disk or the quota is full
  kFileTooBig,    // the file reached the largest size allowed
  kBrokenPipe,    // nothing reads the other end
  kShortWrite,    // a write wrote nothing and gave no reason
  kLocked,        // another program holds the file, or the part of it, under a sharing lock
  kBadName,       // the host does not accept the name as it is written
  kNoDrive,       // the drive of the name does not exist
  kNotReady,      // the drive is not ready (no disk in it)
  kBadMedia,      // the disk in the drive is of an unknown kind
  kWriteFault,    // the device failed to write
  kExists,        // a file of the name is there (an open that only creates)
  kOther,
};

// An open handle of the host.
enum class FileHandle : std::intptr_t {};

enum class FileType : std::uint8_t {
  kRegular,          // a disk file: it has a length, and an output one is cut
  kStream,           // a pipe, a FIFO or a socket: no length
  kCharacterDevice,  // a terminal or another character device: no length, no 0x1A end
  kBlockDevice,      // a disk as a whole: a length, never cut
};

// What tells one file from another, however it is named: the volume (a POSIX device number, a
// Windows volume serial) and the file on it (an inode number, a 64-bit file index). Both are
// needed: two volumes number their files alike.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  // False when the host gives an open file's index but not its volume (wine's standard handles
  // made from a file descriptor of its own host): such a file is taken for every file of that
  // index, the safe side of the same-file rule.
  bool volume_known = true;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileInfo {
  FileType type = FileType::kRegular;
  FileIdentity identity{};
  // Set by the opens only (a probe cannot tell): the file is the terminal or console of the run
  // itself, the user's keyboard and screen (on POSIX the controlling terminal, or the terminal
  // of standard input or output), not another character device.
  bool console = false;
  // Set by the opens only, for a character device: a read of it gives what the device has at
  // once, however many bytes it asks for, so that it may ask for a bufferful (on POSIX every
  // character device but a terminal, such as /dev/zero or /dev/urandom). Otherwise it is read
  // one byte at a time: a terminal, which the run then takes no byte more from than the copy
  // has asked for (the rest stays for whoever reads the terminal next), and on Windows every
  // device, whose read may wait until every byte it asks for has come.
  bool reads_what_it_has = false;
  // Of a disk file, as its handle (or the probe) found it: its length, and the times of its
  // last write and of its last change of status (on Windows its creation), in the host's units
  // (nanoseconds on POSIX, 100 ns on Windows); 0 where the host gives none. With the identity's
  // file number they tell a file that a second volume shows again (an overlay, a mirror through
  // FUSE, each with a device number of its own) from another file of that number.
  std::int64_t length = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};

// A directory is a failure (kIsDirectory) of every call that takes a name.
struct OpenResult {
  bool ok = false;
  HostFailure failure = HostFailure::kOther;  // when !ok
  FileHandle handle{};                        // when ok
  FileInfo info{};                            // when ok
};

// What `name` denotes, without opening it (so never blocking): handle is not set. Only a
// question goes by it (whether the output is there); what is opened is described by its open.
// A named pipe (Windows: a name under \\.\pipe\) is asked whether it is there without a
// connection to it, which its server would take for a client's session.
OpenResult Probe(const ByteString& name);

// What the process's standard output (where the console writes) is, from its open handle
// (fstat, GetFileInformationByHandle): handle is not set. Not ok when there is none (closed).
OpenResult ProbeStandardOutput();

// Opens an existing file for reading. Type and identity come from the open handle.
OpenResult OpenForInput(const ByteString& name);

// How an open for output treats a file that is there.
enum class Creation : std::uint8_t {
  kOpenOrCreate,  // an existing file is opened, a missing one created
  kCreateOnly,    // only a new file is made (O_EXCL, CREATE_NEW): a name that is taken, by a
                  // file, a device or a link (even one that leads nowhere), fails with kExists
};

// Opens a file for writing (with the host's default permissions when it makes one: on POSIX
// mode 0666 less the umask). Cuts nothing: an existing file keeps its bytes. Type and identity
// come from the open handle. A disk file is held for this run alone until its handle is closed:
// while it is held, another run's open of it for writing fails with kLocked (and leaves it as
// it is); reading it stays possible for everyone. (On POSIX an exclusive flock(2), which binds
// the runs of these programs; on Windows the share mode.)
OpenResult OpenForOutput(const ByteString& name, Creation creation = Creation::kOpenOrCreate);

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

// Preallocates the disk's space for bytes [from, end) of a disk file open for writing (sets it
// aside), without changing its length or its bytes: what is written there later finds its
// blocks taken in one piece, instead of one block at a time as each is written. False when the
// host or its file system preallocates nothing (no such call, no room, a size limit): the writes
// then take their blocks as they come, as without it.
bool Preallocate(FileHandle handle, std::int64_t from, std::int64_t end);

// Releases the space preallocated past the end of a disk file open for writing (gives it back to
// the file system); its length and its bytes stay as they are.
Status ReleasePreallocation(FileHandle handle);

// The size of the writes of a long output on disk, once it has grown its buffer: the largest
// write that costs this host nothing of its own beyond the bytes.
std::size_t LongWriteSize();

// The index of the first `byte` in bytes[0, size), or size when there is none: how the file
// layer finds the 0x1A that ends an input in each bufferful it reads.
std::size_t FindByte(const std::uint8_t* bytes, std::size_t size, std::uint8_t byte);

// Starts writing bytes [from, end) of a disk file open for writing out to its disk, without
// waiting for them: the flush at its end then finds most of a long output there already. Does
// nothing where the host has no such call; a failure shows at the flush.
void StartWriteBack(FileHandle handle, std::int64_t from, std::int64_t end);

// Writes a disk file's bytes (and what is needed to read them back: its length, its blocks) out
// to its disk and waits until they are there (fdatasync(2), FlushFileBuffers).
Status Flush(FileHandle handle);

// Writes out the entry that a file made new by this run has in its folder, the folder of
// `name`, and waits until it is on the disk (fsync(2) of the folder on POSIX; on Windows the
// file's own flush has written its entry). A folder that cannot be opened any more (removed, or
// without read permission) has nothing this run can flush: ok.
Status FlushFolderOf(const ByteString& name);

// Truncates the file to length 0 (it was opened for writing and nothing has been written): the
// file layer's "cut".
Status TruncateToEmpty(FileHandle handle);

// Closes the handle: it is gone also when this fails.
Status Close(FileHandle handle);

}  // namespace io::host

#endif  // IO_HOST_FILES_HOST_H_
