// The file services on POSIX: open(2), fstat(2), flock(2), read(2), write(2), fdatasync(2),
// fsync(2), ftruncate(2), unlink(2) and close(2), and on Linux fallocate(2) and
// sync_file_range(2); the C library's memchr for the search of a bufferful.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "io/host/files_host.h"
#include "io/host/posix/errno_failure.h"
#include "io/host/posix/write_loop.h"

namespace io::host {
namespace {

int Descriptor(FileHandle handle) { return static_cast<int>(handle); }

// The folder that holds the file `name`: its part before the last slash.
std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

// The failure of a call on `name` that set errno: a missing name in a missing directory is a
// missing path, and a socket, which open(2) refuses as a device that is not there (ENXIO), is a
// file that cannot be opened.
HostFailure FailureOfName(const std::string& name, int error_number) {
  const HostFailure failure = FailureOfErrno(error_number);
  if (failure == HostFailure::kNoDevice) {
    struct stat status;
    if (::stat(name.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
      return HostFailure::kAccessDenied;
    }
    return failure;
  }
  if (failure != HostFailure::kNotFound) return failure;
  struct stat status;
  if (::stat(FolderOf(name).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return failure;
  return HostFailure::kPathNotFound;
}

// The result for a file whose status is `status`; a directory is a failure.
OpenResult Described(const struct stat& status) {
  OpenResult result;
  if (S_ISDIR(status.st_mode)) {
    result.failure = HostFailure::kIsDirectory;
    return result;
  }
  result.ok = true;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    result.info.type = FileType::kStream;
  } else if (S_ISCHR(status.st_mode)) {
    result.info.type = FileType::kCharacterDevice;
  } else if (S_ISBLK(status.st_mode)) {
    result.info.type = FileType::kBlockDevice;
  } else {
    result.info.type = FileType::kRegular;
  }
  result.info.identity = {static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino)};
  constexpr std::int64_t kNanoseconds = 1000 * 1000 * 1000;
  result.info.length = status.st_size;
  result.info.modified = status.st_mtim.tv_sec * kNanoseconds + status.st_mtim.tv_nsec;
  result.info.changed = status.st_ctim.tv_sec * kNanoseconds + status.st_ctim.tv_nsec;
  return result;
}

// Whether the open `descriptor`, whose status is `status`, is the run's own terminal: the
// controlling terminal (also as /dev/tty), or the terminal of standard input or output.
bool IsConsoleTerminal(int descriptor, const struct stat& status) {
  if (!S_ISCHR(status.st_mode) || ::isatty(descriptor) != 1) return false;
  const pid_t session = ::getsid(0);
  if (session >= 0 && ::tcgetsid(descriptor) == session) return true;
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat other;
    if (::isatty(standard) == 1 && ::fstat(standard, &other) == 0 &&
        other.st_rdev == status.st_rdev) {
      return true;
    }
  }
  return false;
}

// Removes the file that an open which only creates has just made under `path` (`descriptor`,
// still open, is that file) when the open fails after all, so that a failed open leaves no new
// file: only while the name still leads to that file, never to one another process put there.
void RemoveMade(const std::string& path, int descriptor) {
  struct stat made;
  struct stat named;
  if (::fstat(descriptor, &made) == 0 && ::lstat(path.c_str(), &named) == 0 &&
      made.st_dev == named.st_dev && made.st_ino == named.st_ino) {
    ::unlink(path.c_str());
  }
}

OpenResult Open(const ByteString& name, int flags) {
  const std::string path(name.view());
  const bool creates_only = (flags & O_EXCL) != 0;
  int descriptor;
  do {
    // An open of a FIFO waits for its other end; a signal may cut that wait short.
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return {.failure = FailureOfName(path, errno)};
  if (descriptor <= STDERR_FILENO) {
    // A standard stream was closed when the run began. A file under its number would get what
    // the console writes there (a failure report into the output): files stay above them.
    // F_DUPFD refuses a lowest number at or past the limit of descriptors (RLIMIT_NOFILE)
    // with EINVAL: no descriptor is left above the standard streams, too many files.
    const int above = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error_number = errno;
    if (above < 0 && creates_only) RemoveMade(path, descriptor);
    ::close(descriptor);
    if (above < 0) {
      return {.failure = error_number == EINVAL ? HostFailure::kTooManyFiles
                                                : FailureOfErrno(error_number)};
    }
    descriptor = above;
  }
  struct stat status;
  if (::fstat(descriptor, &status) != 0) {
    const HostFailure failure = FailureOfErrno(errno);
    if (creates_only) RemoveMade(path, descriptor);
    ::close(descriptor);
    return {.failure = failure};
  }
  OpenResult result = Described(status);
  if (!result.ok) {
    ::close(descriptor);
    return result;
  }
  result.handle = static_cast<FileHandle>(descriptor);
  result.info.console = IsConsoleTerminal(descriptor, status);
  result.info.reads_what_it_has = S_ISCHR(status.st_mode) && ::isatty(descriptor) != 1;
  return result;
}

Status Failed() { return {.failure = FailureOfErrno(errno)}; }

// Truncates the file to `length` (ftruncate(2), again when a signal cuts it short).
Status TruncateTo(FileHandle handle, off_t length) {
  int result;
  do {
    result = ::ftruncate(Descriptor(handle), length);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return Failed();
  return {.ok = true};
}

// Whether the other end of the terminal `descriptor` has hung up (a pseudo-terminal whose
// master was closed, a serial line whose carrier dropped): its reads then fail with EIO, which
// is the end of what it had to give, not a failing device. (It is no terminal any more then:
// isatty fails, with EIO.)
bool HungUp(int descriptor) {
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  struct pollfd watched = {.fd = descriptor, .events = POLLIN, .revents = 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
}

}  // namespace

OpenResult Probe(const ByteString& name) {
  const std::string path(name.view());
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return {.failure = FailureOfName(path, errno)};
  return Described(status);
}

OpenResult ProbeStandardOutput() {
  struct stat status;
  if (::fstat(STDOUT_FILENO, &status) != 0) return {.failure = FailureOfErrno(errno)};
  return Described(status);
}

OpenResult OpenForInput(const ByteString& name) { return Open(name, O_RDONLY); }

OpenResult OpenForOutput(const ByteString& name, Creation creation) {
  // O_EXCL takes the name itself: a link there, even one that leads nowhere, is a name taken.
  OpenResult result =
      Open(name, O_WRONLY | O_CREAT | (creation == Creation::kCreateOnly ? O_EXCL : 0));
  if (!result.ok && result.failure == HostFailure::kExists) {
    // O_EXCL refuses a folder as a name taken; it is a folder, as for every other call. Which
    // of the two it is only chooses the failure: nothing is opened either way.
    struct stat status;
    const std::string path(name.view());
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      result.failure = HostFailure::kIsDirectory;
    }
    return result;
  }
  if (!result.ok || result.info.type != FileType::kRegular) return result;
  // An exclusive flock, not a record lock: it belongs to this open file, goes with its close on
  // every way out (death by a signal too), and on Linux reaches NFS as well. Only a lock that
  // another holds refuses the open; a file system without locks (ENOLCK, EINVAL) is written
  // unlocked, as before.
  int locked;
  do {
    locked = ::flock(Descriptor(result.handle), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) {
    ::close(Descriptor(result.handle));
    return {.failure = HostFailure::kLocked};
  }
  return result;
}

CountResult Read(FileHandle handle, std::uint8_t* into, std::size_t size) {
  ssize_t count;
  do {
    count = ::read(Descriptor(handle), into, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    const int error_number = errno;
    if (error_number == EIO && HungUp(Descriptor(handle))) return {.ok = true, .count = 0};
    return {.failure = FailureOfErrno(error_number)};
  }
  return {.ok = true, .count = count};
}

CountResult Length(FileHandle handle) {
  const int descriptor = Descriptor(handle);
  const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
  if (position < 0) return {.failure = FailureOfErrno(errno)};
  const off_t end = ::lseek(descriptor, 0, SEEK_END);
  if (end < 0) return {.failure = FailureOfErrno(errno)};
  if (::lseek(descriptor, position, SEEK_SET) < 0) return {.failure = FailureOfErrno(errno)};
  return {.ok = true, .count = end};
}

Status Write(FileHandle handle, const std::uint8_t* bytes, std::size_t size) {
  return WriteEveryByte(::write, Descriptor(handle), bytes, size);
}

// Writes stay small here because the size of a write sets the size of the page-cache blocks the
// kernel takes for it, and large free blocks are what a virtual machine's memory gives back to
// its host when they have lain free a few seconds; the first touch of such memory costs the
// host's fault for every page, which makes large writes into a new file soon after another was
// removed much slower. A write(2) of this size costs little more per byte than a larger one
// (the figures: bench/measurements-2026-12-21.md).
std::size_t LongWriteSize() { return 128 * 1024; }

std::size_t FindByte(const std::uint8_t* bytes, std::size_t size, std::uint8_t byte) {
  const void* found = std::memchr(bytes, byte, size);
  return found == nullptr
             ? size
             : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
}

bool Preallocate(FileHandle handle, std::int64_t from, std::int64_t end) {
#if defined(__linux__)
  // Space past the file's end, which its length does not show.
  int result;
  do {
    result = ::fallocate(Descriptor(handle), FALLOC_FL_KEEP_SIZE, from, end - from);
  } while (result != 0 && errno == EINTR);
  return result == 0;
#else
  // POSIX has no call that sets space aside without writing it (posix_fallocate may write
  // zeros, and it moves the file's end): nothing is set aside.
  static_cast<void>(handle);
  static_cast<void>(from);
  static_cast<void>(end);
  return false;
#endif
}

Status ReleasePreallocation(FileHandle handle) {
  // A truncation to the length the file has drops only what lies past it.
  struct stat status;
  if (::fstat(Descriptor(handle), &status) != 0) return Failed();
  return TruncateTo(handle, status.st_size);
}

void StartWriteBack(FileHandle handle, std::int64_t from, std::int64_t end) {
#if defined(__linux__)
  // Queues the range for writing and returns: the kernel writes it out meanwhile.
  ::sync_file_range(Descriptor(handle), from, end - from, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(handle);
  static_cast<void>(from);
  static_cast<void>(end);
#endif
}

Status Flush(FileHandle handle) {
  int result;
  do {
    result = ::fdatasync(Descriptor(handle));
  } while (result != 0 && errno == EINTR);
  // A file with no disk behind it (the kernel's own, under /proc or /sys) cannot be flushed
  // (EINVAL): what was written to it has reached it.
  if (result != 0 && errno != EINVAL) return Failed();
  return {.ok = true};
}

Status FlushFolderOf(const ByteString& name) {
  const std::string folder = FolderOf(std::string(name.view()));
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return {.ok = true};
  int result;
  do {
    result = ::fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  // A file system that cannot flush a folder (EINVAL) keeps its entries as safe as it makes them.
  const Status flushed = result == 0 || errno == EINVAL ? Status{.ok = true} : Failed();
  ::close(descriptor);
  return flushed;
}

Status TruncateToEmpty(FileHandle handle) {
  // An empty file (one this run created, above all) is left alone: on ext4 a truncation to zero
  // makes the close wait until everything written after it is on the disk, which a long output
  // notices (bench/measurements-2026-12-21.md).
  struct stat status;
  if (::fstat(Descriptor(handle), &status) == 0 && status.st_size == 0) return {.ok = true};
  return TruncateTo(handle, 0);
}

Status Close(FileHandle handle) {
  // Not retried on EINTR: the descriptor is released whatever close answers.
  if (::close(Descriptor(handle)) != 0 && errno != EINTR) return Failed();
  return {.ok = true};
}

}  // namespace io::host
