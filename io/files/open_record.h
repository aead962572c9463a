#ifndef IO_FILES_OPEN_RECORD_H_
#define IO_FILES_OPEN_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "io/byte_string.h"
#include "io/files.h"
#include "io/files/devices.h"
#include "io/host/files_host.h"

namespace io::files {

struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

// One open file: what every file has, then the part of an input and the part of an output (a
// record uses the part of its mode only). A device (keyboard, screen, console) has no handle and
// no buffer.
struct OpenRecord final {
  OpenRecord() = default;
  OpenRecord(const OpenRecord&) = delete;
  OpenRecord& operator=(const OpenRecord&) = delete;

  FileMode mode = FileMode::kInput;
  Target target = Target::kHostFile;
  host::FileHandle handle{};
  host::FileType type = host::FileType::kRegular;
  // What the open found: the identity, and of a disk file its length and times then.
  host::FileInfo opened;

  // The buffer starts on a page of its own inside its allocation: the host's copies between a
  // file and a buffer that shares no page boundary with the file's pages cost more of the
  // system's time (bench/measurements-2026-12-21.md).
  std::unique_ptr<std::uint8_t[], FreeBytes> allocation;
  std::uint8_t* buffer = nullptr;
  std::size_t buffer_size = 0;
  std::size_t buffer_limit = 0;  // the size the buffer may grow to
  // Input: buffer[index, input.fill) holds bytes read but not yet handed out.
  // Output: buffer[0, index) holds printed bytes not yet written out.
  std::size_t index = 0;
  // Bytes read from the host (input) or written to it (output).
  std::int64_t host_bytes = 0;

  // The run's own terminal (host::FileInfo::console): what is printed to it reaches the screen
  // around the console.
  bool console = false;

  struct Input {
    // buffer[0, fill) holds the last bufferful read; buffer[text_end] is its first 0x1A
    // (text_end is fill when it holds none, and always on a character device), found once when
    // the bufferful is read.
    std::size_t fill = 0;
    std::size_t text_end = 0;
    // Cleared for good when a read meets the end (the physical end or a 0x1A).
    bool data_available = true;
    // Keyboard: the bytes of the last key not yet handed out.
    ByteString key_bytes;
    // The bytes of the last read when no one bufferful held them all.
    ByteString gathered;
  } input;

  // Of an output disk file; nothing of it is used on another output.
  struct Output {
    // The file is still to be truncated at its first write-out.
    bool truncate_pending = false;
    // The bytes from its start that the host has preallocated, and whether it refused to (it
    // is then not asked again).
    std::int64_t preallocated = 0;
    bool preallocation_refused = false;
    // The bytes from its start that the host was asked to write out to the disk.
    std::int64_t written_back = 0;
    // Made new by this run: its name, for the flush of its folder's entry.
    ByteString made_name;
  } output;

  bool IsCharacterDevice() const { return type == host::FileType::kCharacterDevice; }
  bool HasLength() const {
    return type == host::FileType::kRegular || type == host::FileType::kBlockDevice;
  }
};

}  // namespace io::files

#endif  // IO_FILES_OPEN_RECORD_H_
