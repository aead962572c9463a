#include "io/files.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "io/console/devices.h"
#include "io/errors.h"
#include "io/files/devices.h"
#include "io/files/failure_codes.h"
#include "io/files/loans.h"
#include "io/files/open_record.h"
#include "io/files/same_file.h"
#include "io/host/files_host.h"

namespace io {
namespace {

using files::ClashesWithOpenFile;
using files::FreeBytes;
using files::InputOpenErrorCode;
using files::Loans;
using files::OpenRecord;
using files::OutputOpenErrorCode;
using files::ReadErrorCode;
using files::Target;
using files::TargetOf;
using files::WriteError;
using files::WriteErrorCode;
using host::HostFailure;

constexpr FileNumber kHighestFileNumber = 255;

// The buffer of a file, a pipe, a FIFO or a device at its open. A terminal is read one byte at a
// time. An output's buffer is also how far its bytes run ahead of the disk: a run that ends on
// a signal, a full disk or a file-size limit finds the bytes printed before the last bufferful
// on disk.
constexpr std::size_t kDefaultBufferSize = 64 * 1024;

// The buffer of a file on disk grows once kGrowAfter bytes have gone through it (read in, or
// written out, in full bufferfuls): an input's to kInputBufferLimit, an output's to
// host::LongWriteSize() (each host says why it chose its size). A long copy then reads
// kInputBufferLimit bytes at a time, which takes the host's page cache fewer calls per byte. A
// file up to kGrowAfter bytes keeps kDefaultBufferSize: the pages of a new buffer are each a
// fault when first touched,
// which a short copy does not win back. A copy's output takes its bytes where they lie in the
// input's buffer and leaves its own buffer untouched, which keeps the copy's peak resident
// memory low. The figures behind these sizes: bench/measurements-2026-12-21.md.
constexpr std::size_t kInputBufferLimit = 512 * 1024;
constexpr std::int64_t kGrowAfter = 1024 * 1024;

// Once its buffer has grown, an output on disk has the host preallocate its space in steps of
// this many bytes ahead of its writes: the file system then takes the blocks of a step at once
// rather than one block as each is written, which was most of a long write's time. What is
// preallocated past the end is released at the close; a run that ends without one (by a
// signal, say) leaves at most this much preallocated past the output's end, its length and
// bytes being what was written.
constexpr std::int64_t kPreallocationStep = 8 * 1024 * 1024;

// An output on disk has the host start writing its bytes out to the disk behind its writes,
// without waiting, in steps of a quarter of what was started before, at least kFirstWriteBack
// and at most kWriteBackStep: the flush before its close, which waits until all of it is on the
// disk, then finds most of the output there already, the last step's bytes at most. The steps
// start small so that a short output has most of its bytes on their way too (a fixed step of
// 8 MiB left all of a 1 MiB output and half of a 16 MiB one to the flush), and grow because
// each start costs a call (steps of 512 KiB throughout made a long copy slower). The figures:
// bench/measurements-2027-01-02.md.
constexpr std::int64_t kFirstWriteBack = 512 * 1024;
constexpr std::int64_t kWriteBackStep = 8 * 1024 * 1024;

// The unit of the host's page cache; a buffer starts at the beginning of one.
constexpr std::size_t kPageSize = 4096;

// The byte that ends an input that is not a character device.
constexpr std::uint8_t kEndOfText = 0x1A;

// Indexed by file number; index 0 stays empty.
std::array<std::unique_ptr<OpenRecord>, kHighestFileNumber + 1> open_files;

// The input's bytes that outputs hold where ReadUpTo or ReadChunks handed them out.
Loans loans;

OpenRecord* Find(FileNumber number) {
  if (number < 1 || number > kHighestFileNumber) return nullptr;
  return open_files[static_cast<std::size_t>(number)].get();
}

OpenRecord& Existing(FileNumber number) {
  OpenRecord* record = Find(number);
  if (record == nullptr) Fail(kBadFileNameOrNumber);
  return *record;
}

// Copies an output's lent bytes into its own buffer, which is empty while it holds any.
void TakeLentBytesHome(FileNumber number, OpenRecord& output) {
  if (const std::size_t taken = loans.TakeHome(number, output.buffer); taken > 0) {
    output.index = taken;
  }
}

// Before an input's buffer is read into again or freed: its bytes that an output holds as lent
// move into that output's buffer, and its hand-out ends.
void EndLoansOfInput(FileNumber number) {
  loans.EndHandOut(number);
  if (const FileNumber borrower = loans.BorrowerOf(number); borrower != 0) {
    TakeLentBytesHome(borrower, Existing(borrower));
  }
}

// Ends the loans of a record that is about to go: an input's lent bytes move to their output;
// an output's lent bytes are dropped.
void EndLoans(FileNumber number, const OpenRecord& record) {
  if (record.mode == FileMode::kInput) {
    EndLoansOfInput(number);
  } else {
    loans.End(number);
  }
}

// Before `size` more bytes of a long output on disk are written: the space for them, and for a
// step past them, preallocated, unless it is already or the host refused.
void PreallocateFor(OpenRecord& record, std::size_t size) {
  if (record.type != host::FileType::kRegular || record.buffer_limit != host::LongWriteSize() ||
      record.buffer_size != record.buffer_limit || record.output.preallocation_refused) {
    return;
  }
  const std::int64_t end = record.host_bytes + static_cast<std::int64_t>(size);
  if (end <= record.output.preallocated) return;
  const std::int64_t from = std::max(record.output.preallocated, record.host_bytes);
  if (host::Preallocate(record.handle, from, end + kPreallocationStep)) {
    record.output.preallocated = end + kPreallocationStep;
  } else {
    record.output.preallocation_refused = true;
  }
}

// After `size` more bytes of an output on disk were written: the host starts writing them out to
// the disk once a step of them has gathered behind the last start.
void Written(OpenRecord& record, std::size_t size) {
  record.host_bytes += static_cast<std::int64_t>(size);
  const std::int64_t step =
      std::clamp(record.output.written_back / 4, kFirstWriteBack, kWriteBackStep);
  if (record.type != host::FileType::kRegular ||
      record.host_bytes - record.output.written_back < step) {
    return;
  }
  host::StartWriteBack(record.handle, record.output.written_back, record.host_bytes);
  record.output.written_back = record.host_bytes;
}

// Releases what was preallocated past an output's end, before its close: what is preallocated
// past the bytes written, and whatever a refused preallocation took before it failed (a file
// system may keep the part it found room for). The output holds its bytes whatever this
// answers, so a failure is not reported: the space stays preallocated.
void ReleaseUnusedPreallocation(const OpenRecord& record) {
  if (record.output.preallocated > record.host_bytes || record.output.preallocation_refused) {
    host::ReleasePreallocation(record.handle);
  }
}

// Drops the record under `number` and closes its handle, whatever the close answers.
void Drop(FileNumber number) {
  EndLoans(number, Existing(number));
  std::unique_ptr<OpenRecord> record = std::move(open_files[static_cast<std::size_t>(number)]);
  if (record->target != Target::kHostFile) return;
  ReleaseUnusedPreallocation(*record);
  host::Close(record->handle);
}

// A failed write to the file under `number`; a full disk closes the file at once.
[[noreturn]] void FailWrite(FileNumber number, HostFailure failure) {
  const WriteError error = WriteErrorCode(failure, Existing(number).IsCharacterDevice());
  if (error.closes_file) Drop(number);
  Fail(error.code);
}

// Gives `record` an empty buffer of `size` bytes that starts on a page. False, with the buffer
// as it was, when there is no memory for it.
bool Allocate(OpenRecord& record, std::size_t size) {
  std::unique_ptr<std::uint8_t[], FreeBytes> allocation(
      static_cast<std::uint8_t*>(std::malloc(size + kPageSize)));
  if (allocation == nullptr) return false;
  const auto address = reinterpret_cast<std::uintptr_t>(allocation.get());
  record.buffer = allocation.get() + (kPageSize - address % kPageSize);
  record.allocation = std::move(allocation);
  record.buffer_size = size;
  return true;
}

// Grows an empty buffer that a full bufferful has just gone through, once the file has moved
// kGrowAfter bytes. Without the memory for it the buffer stays as it is.
void Grow(OpenRecord& record) {
  if (record.buffer_size < record.buffer_limit && record.host_bytes >= kGrowAfter) {
    Allocate(record, record.buffer_limit);
  }
}

// Writes out an output's waiting bytes, truncating the file first if that is still pending. The
// waiting bytes are gone also when the write fails.
host::Status WriteOut(FileNumber number, OpenRecord& record) {
  if (record.output.truncate_pending) {
    record.output.truncate_pending = false;
    const host::Status truncated = host::TruncateToEmpty(record.handle);
    if (!truncated.ok) return truncated;
  }
  const std::span<const std::uint8_t> lent = loans.Lent(number);
  const std::span<const std::uint8_t> waiting =
      lent.empty() ? std::span<const std::uint8_t>(record.buffer, record.index) : lent;
  if (waiting.empty()) return {.ok = true};
  record.index = 0;
  // The lent bytes stay where they are for the write: their input reads nothing meanwhile.
  loans.End(number);
  PreallocateFor(record, waiting.size());
  const host::Status written = host::Write(record.handle, waiting.data(), waiting.size());
  if (written.ok) Written(record, waiting.size());
  return written;
}

void WriteOutOrFail(FileNumber number, OpenRecord& record) {
  const host::Status written = WriteOut(number, record);
  if (!written.ok) FailWrite(number, written.failure);
}

// Prints `text` to the buffered output under `number` without a copy when it is what ReadUpTo
// or ReadChunks last handed out where it lies, and follows the output's lent bytes there (or it
// has none): it stays in the input's buffer, and is written out from there as soon as the lent
// bytes make a bufferful, before that input reads again; what runs past that bufferful is lent
// in turn. False, with nothing printed, for any other text. The copy's chunks go this way: their
// bytes pass from the host's read to its write without being copied, and the output's own
// buffer is never touched.
bool Lend(FileNumber number, OpenRecord& record, std::span<const std::uint8_t> text) {
  if (record.index != 0) return false;
  const FileNumber lender = loans.LenderOf(number, text);
  if (lender == 0) return false;
  std::span<const std::uint8_t> rest = text;
  while (!rest.empty()) {
    const std::size_t size = std::min(rest.size(), record.buffer_size - loans.Lent(number).size());
    loans.Lend(lender, number, rest.first(size));
    rest = rest.subspan(size);
    if (loans.Lent(number).size() == record.buffer_size) {
      WriteOutOrFail(number, record);
      Grow(record);
    }
  }
  return true;
}

// Reads the next bufferful into an input's used-up buffer. False at the end of the input.
bool Refill(FileNumber number, OpenRecord& record) {
  EndLoansOfInput(number);
  if (record.input.fill == record.buffer_size) Grow(record);
  const host::CountResult read = host::Read(record.handle, record.buffer, record.buffer_size);
  if (!read.ok) Fail(ReadErrorCode(read.failure, record.IsCharacterDevice()));
  // A disk file that ends before the length it had at its open was cut short while it was read
  // (by another program): what is left is not the text the run took on, so its end is a failure
  // of the read. One that grew is read to its new end.
  if (read.count == 0 && record.type == host::FileType::kRegular &&
      record.host_bytes < record.opened.length) {
    Fail(kInputPastEndOfFile);
  }
  record.host_bytes += read.count;
  record.input.fill = static_cast<std::size_t>(read.count);
  record.index = 0;
  record.input.text_end = record.IsCharacterDevice()
                              ? record.input.fill
                              : host::FindByte(record.buffer, record.input.fill, kEndOfText);
  if (read.count == 0) record.input.data_available = false;
  return read.count > 0;
}

// Appends up to `count` bytes of a host input to `into`, fewer when its end comes first.
void GatherFromHost(FileNumber number, OpenRecord& record, std::size_t count, ByteString& into) {
  std::size_t wanted = count;
  while (wanted > 0 && record.input.data_available) {
    if (record.index == record.input.fill && !Refill(number, record)) return;
    std::size_t size = std::min(wanted, record.input.fill - record.index);
    if (record.input.text_end < record.index + size) {
      // The 0x1A stays unread, and the input has ended.
      size = record.input.text_end - record.index;
      record.input.data_available = false;
    }
    into.Append({record.buffer + record.index, size});
    record.index += size;
    wanted -= size;
  }
}

// Hands out `size` bytes of an input's buffer from its index on, where they lie.
std::span<std::uint8_t> HandOut(FileNumber number, OpenRecord& record, std::size_t size) {
  const std::span<std::uint8_t> bytes{record.buffer + record.index, size};
  record.index += size;
  loans.HandOut(number, bytes);
  return bytes;
}

// Up to `count` bytes of the host input under `number`, fewer when its end comes first: in the
// buffer when the bufferful holds them all or ends the input with a 0x1A, otherwise gathered.
std::span<std::uint8_t> TakeFromHost(FileNumber number, OpenRecord& record, std::size_t count) {
  if (record.input.data_available && record.index == record.input.fill) Refill(number, record);
  if (!record.input.data_available) return {};
  const std::size_t before_end = record.input.text_end - record.index;
  if (before_end >= count || record.input.text_end < record.input.fill) {
    const std::size_t size = std::min(count, before_end);
    // A 0x1A inside the span stays unread, and the input has ended.
    if (size < count) record.input.data_available = false;
    return HandOut(number, record, size);
  }
  record.input.gathered.Clear();
  GatherFromHost(number, record, count, record.input.gathered);
  return record.input.gathered.bytes();
}

// Appends exactly `count` bytes of keystrokes to `into`, waiting for each key.
void TakeFromKeyboard(OpenRecord& record, std::size_t count, ByteString& into) {
  while (into.size() < count) {
    if (record.input.key_bytes.empty()) {
      WaitForKey();
      record.input.key_bytes = PollKey();
      continue;
    }
    const std::size_t size = std::min(count - into.size(), record.input.key_bytes.size());
    const std::span<const std::uint8_t> key = std::as_const(record.input.key_bytes).bytes();
    into.Append(key.first(size));
    record.input.key_bytes = ByteString(key.subspan(size));
  }
}

std::span<std::uint8_t> Take(std::int32_t count, FileNumber number) {
  OpenRecord& record = Existing(number);
  if (record.mode == FileMode::kOutput) Fail(kInputPastEndOfFile);
  if (count < 0) Fail(kIllegalFunctionCall);
  const auto wanted = static_cast<std::size_t>(count);
  if (wanted == 0) return {};
  if (record.target != Target::kKeyboard) return TakeFromHost(number, record, wanted);
  record.input.gathered.Clear();
  TakeFromKeyboard(record, wanted, record.input.gathered);
  return record.input.gathered.bytes();
}

// Opens a name of the host's under `number`, whose checks have passed. False, with nothing
// opened and no failure, when `creation` only creates and the name is taken.
bool OpenHostFile(const ByteString& name, FileNumber number, std::int16_t record_length,
                  FileMode mode, host::Creation creation) {
  const bool input = mode == FileMode::kInput;
  if (!input && creation == host::Creation::kOpenOrCreate) {
    // An output whose name leads to a file open already is refused without being opened, so
    // that a file the run may read but not write is still "already open". This only refuses:
    // what the open below gets is checked again, since the name may lead elsewhere by then.
    // (An open that only creates opens no file that is there.)
    const host::OpenResult named = host::Probe(name);
    if (named.ok && ClashesWithOpenFile(named.info, mode, open_files)) Fail(kFileAlreadyOpen);
  }

  // The record and its buffer are made before the host opens the file, so that no memory (7)
  // leaves no new, empty output behind. The type is known only once the file is open: a
  // character device read one byte at a time gets the same buffer and uses one byte of it.
  auto record = std::make_unique<OpenRecord>();
  const std::size_t buffer_size =
      record_length > 0 ? static_cast<std::size_t>(record_length) : kDefaultBufferSize;
  if (!Allocate(*record, buffer_size)) Fail(kOutOfMemory);
  // The name of a file this open makes new, kept for the flush of its folder at the close.
  if (!input && creation == host::Creation::kCreateOnly) record->output.made_name = name;

  const host::OpenResult opened =
      input ? host::OpenForInput(name) : host::OpenForOutput(name, creation);
  if (!opened.ok && opened.failure == host::HostFailure::kExists) return false;
  if (!opened.ok) {
    Fail(input ? InputOpenErrorCode(opened.failure) : OutputOpenErrorCode(opened.failure));
  }
  if (input && opened.info.console) {
    // The run's own terminal is the console's: its keys are the prompt's, typed in the user's
    // charset rather than in a code page, and no key would end a file read from it. Refused as
    // the console device (CONS:) is for input.
    host::Close(opened.handle);
    Fail(kBadFileMode);
  }
  // The rule holds on the file that was opened, whatever its name leads to by now, and before
  // one byte of it is read, written or cut: the open itself changes nothing.
  if (ClashesWithOpenFile(opened.info, mode, open_files)) {
    host::Close(opened.handle);
    Fail(kFileAlreadyOpen);
  }
  record->mode = mode;
  record->handle = opened.handle;
  record->type = opened.info.type;
  record->opened = opened.info;
  record->console = opened.info.console;
  if (record->IsCharacterDevice() && !(input && opened.info.reads_what_it_has)) {
    record->buffer_size = 1;
  }
  record->buffer_limit = !record->HasLength() || record_length > 0 ? record->buffer_size
                         : input                                   ? kInputBufferLimit
                                                                   : host::LongWriteSize();
  // A file made new by this open is empty already: only a file that was there is truncated.
  record->output.truncate_pending =
      !input && record->type == host::FileType::kRegular && creation != host::Creation::kCreateOnly;
  open_files[static_cast<std::size_t>(number)] = std::move(record);
  return true;
}

void OpenDevice(Target target, FileNumber number, FileMode mode) {
  auto record = std::make_unique<OpenRecord>();
  record->mode = mode;
  record->target = target;
  open_files[static_cast<std::size_t>(number)] = std::move(record);
}

// OpenFile, and OpenNewFile when `creation` only creates: false when that found the name taken.
bool Open(const ByteString& name, FileNumber number, std::int16_t record_length, FileMode mode,
          host::Creation creation) {
  if (number < 0 || number > kHighestFileNumber) Fail(kBadFileNameOrNumber);
  const Target target = TargetOf(name);
  if (number == 0) Fail(kBadFileNameOrNumber);
  if (Find(number) != nullptr) Fail(kFileAlreadyOpen);
  if (record_length != kDefaultRecordLength && record_length <= 0) Fail(kIllegalFunctionCall);
  switch (target) {
    case Target::kHostFile:
      return OpenHostFile(name, number, record_length, mode, creation);
    case Target::kKeyboard:
      if (mode != FileMode::kInput) Fail(kBadFileMode);
      break;
    case Target::kScreen:
    case Target::kConsole:
      if (mode != FileMode::kOutput) Fail(kBadFileMode);
      break;
    case Target::kRemovedDevice:
      Fail(kFeatureRemoved);
  }
  OpenDevice(target, number, mode);
  return true;
}

// Closes the file under `number`, if any: the number is free afterwards whatever happens.
// Returns the code of a failed write-out or close.
std::optional<ErrorCode> CloseNumber(FileNumber number) {
  OpenRecord* const open = Find(number);
  if (open == nullptr) return std::nullopt;
  if (open->mode == FileMode::kInput) EndLoansOfInput(number);
  const std::unique_ptr<OpenRecord> record =
      std::move(open_files[static_cast<std::size_t>(number)]);
  if (record->target != Target::kHostFile) return std::nullopt;
  host::Status written{.ok = true};
  if (record->mode == FileMode::kOutput) {
    written = WriteOut(number, *record);
    // A write-out that failed before it wrote leaves the loan: the closed output holds nothing.
    loans.End(number);
  }
  ReleaseUnusedPreallocation(*record);
  // An output on disk is closed only once its bytes are on the disk: the run's "Success!" follows
  // this close. A pipe, a socket or a device takes its bytes at their write.
  if (written.ok && record->mode == FileMode::kOutput && record->HasLength()) {
    written = host::Flush(record->handle);
  }
  const host::Status closed = host::Close(record->handle);
  // And the entry of a file made new, without which the file would not be found after a crash.
  if (written.ok && closed.ok && !record->output.made_name.empty()) {
    written = host::FlushFolderOf(record->output.made_name);
  }
  const host::Status& failed = !written.ok ? written : closed;
  if (failed.ok) return std::nullopt;
  return WriteErrorCode(failed.failure, record->IsCharacterDevice()).code;
}

}  // namespace

FileNumber FreeFileNumber() {
  for (FileNumber number = 1; number <= kHighestFileNumber; ++number) {
    if (Find(number) == nullptr) return number;
  }
  return 0;
}

void OpenFile(const ByteString& name, FileNumber number, std::int16_t record_length,
              FileMode mode) {
  Open(name, number, record_length, mode, host::Creation::kOpenOrCreate);
}

bool OpenNewFile(const ByteString& name, FileNumber number, std::int16_t record_length) {
  return Open(name, number, record_length, FileMode::kOutput, host::Creation::kCreateOnly);
}

std::int64_t FileLength(FileNumber number) {
  OpenRecord& record = Existing(number);
  if (record.target == Target::kKeyboard || record.target == Target::kScreen) {
    Fail(kIllegalFunctionCall);
  }
  if (record.target == Target::kConsole) Fail(kBadFileMode);
  if (!record.HasLength()) return kUnknownLength;
  if (record.mode == FileMode::kOutput) WriteOutOrFail(number, record);
  const host::CountResult length = host::Length(record.handle);
  // A file that cannot be positioned at its end (most of the kernel's files under /proc) is
  // read to its end like a pipe.
  if (!length.ok && record.mode == FileMode::kInput) return kUnknownLength;
  if (!length.ok) Fail(kBadRecordNumber);
  if (record.mode == FileMode::kInput) {
    // Some files of the system report fewer bytes than they hold (0, say), which would leave
    // no bytes to read after the next position: once more is read than the length counts,
    // the input has no length.
    if (record.input.data_available && record.host_bytes == length.count &&
        record.index == record.input.fill) {
      Refill(number, record);
    }
    if (record.host_bytes > length.count) return kUnknownLength;
  }
  return length.count;
}

bool AtEndOfFile(FileNumber number) {
  OpenRecord& record = Existing(number);
  if (record.target == Target::kKeyboard || record.target == Target::kScreen) {
    Fail(kIllegalFunctionCall);
  }
  if (record.target == Target::kConsole || record.mode == FileMode::kOutput) Fail(kBadFileMode);
  if (!record.input.data_available) return true;
  if (record.index == record.input.fill && !Refill(number, record)) return true;
  if (record.index == record.input.text_end) {
    record.input.data_available = false;
    return true;
  }
  return false;
}

std::int64_t FilePosition(FileNumber number) {
  const OpenRecord& record = Existing(number);
  if (record.target != Target::kHostFile) return 0;
  const auto index = static_cast<std::int64_t>(record.index);
  if (record.mode == FileMode::kOutput) {
    return record.host_bytes + index + static_cast<std::int64_t>(loans.Lent(number).size()) + 1;
  }
  return record.host_bytes - static_cast<std::int64_t>(record.input.fill) + index + 1;
}

void ReadBytes(std::int32_t count, FileNumber number, ByteString& into) {
  const std::span<const std::uint8_t> taken = Take(count, number);
  if (taken.size() < static_cast<std::size_t>(count)) Fail(kInputPastEndOfFile);
  into.Clear();
  into.Append(taken);
}

std::span<std::uint8_t> ReadUpTo(std::int32_t count, FileNumber number) {
  return Take(count, number);
}

std::span<std::uint8_t> ReadChunks(std::int32_t chunk_size, std::int64_t most, FileNumber number) {
  OpenRecord& record = Existing(number);
  if (record.mode == FileMode::kInput && record.target == Target::kHostFile && chunk_size > 0 &&
      record.input.data_available && record.index < record.input.fill) {
    const auto chunk = static_cast<std::size_t>(chunk_size);
    // Whole chunks before the bufferful's first 0x1A (or its end): each of them is what
    // ReadUpTo would hand out, and none of them meets the end.
    const std::size_t whole = (record.input.text_end - record.index) / chunk;
    const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(whole), 0, std::max<std::int64_t>(most, 1)));
    if (count > 0) return HandOut(number, record, count * chunk);
  }
  return Take(chunk_size, number);
}

ErrorCode ProbeFileCode(const ByteString& name) {
  switch (TargetOf(name)) {
    case Target::kHostFile: {
      const host::OpenResult existing = host::Probe(name);
      return existing.ok ? ErrorCode{0} : InputOpenErrorCode(existing.failure);
    }
    case Target::kKeyboard:
      return 0;
    case Target::kScreen:
    case Target::kConsole:
      return kBadFileMode;
    case Target::kRemovedDevice:
      break;
  }
  return kFeatureRemoved;
}

void ProbeFile(const ByteString& name) {
  if (const ErrorCode code = ProbeFileCode(name); code != 0) Fail(code);
}

void PrintToFile(FileNumber number, std::span<const std::uint8_t> text) {
  OpenRecord& record = Existing(number);
  if (record.mode == FileMode::kInput) Fail(kBadFileMode);
  if (text.empty()) return;
  if (record.target == Target::kScreen || record.target == Target::kConsole) {
    // The text that the device did not take is a failed write like a file's: a full disk or a
    // closed standard output took nothing of it.
    const host::Status written = record.target == Target::kScreen
                                     ? WriteScreenBytes(ByteString(text))
                                     : WriteConsoleBytes(ByteString(text));
    if (!written.ok) FailWrite(number, written.failure);
    return;
  }

  if (record.IsCharacterDevice()) {
    if (record.console) ScreenWrittenAround();
    // Nothing waits: the print reaches the device whole by its end, without its 0x1A bytes.
    // The runs between them are written straight from the text: a write per byte would make a
    // long copy to a device take minutes instead of a fraction of a second.
    std::span<const std::uint8_t> rest = text;
    while (!rest.empty()) {
      const void* stop = std::memchr(rest.data(), kEndOfText, rest.size());
      const std::size_t run =
          stop == nullptr
              ? rest.size()
              : static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - rest.data());
      if (run > 0) {
        const host::Status written = host::Write(record.handle, rest.data(), run);
        if (!written.ok) FailWrite(number, written.failure);
        record.host_bytes += static_cast<std::int64_t>(run);
      }
      rest = rest.subspan(std::min(run + 1, rest.size()));
    }
    return;
  }

  if (Lend(number, record, text)) return;
  TakeLentBytesHome(number, record);
  const std::uint8_t* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    if (record.index == record.buffer_size) {
      WriteOutOrFail(number, record);
      Grow(record);
      if (left >= record.buffer_size) {
        // At least a bufferful more: written straight from the text.
        PreallocateFor(record, left);
        const host::Status written = host::Write(record.handle, next, left);
        if (!written.ok) FailWrite(number, written.failure);
        Written(record, left);
        return;
      }
    }
    const std::size_t size = std::min(left, record.buffer_size - record.index);
    std::memcpy(record.buffer + record.index, next, size);
    record.index += size;
    next += size;
    left -= size;
  }
}

void CloseFile(FileNumber number) {
  if (const std::optional<ErrorCode> failed = CloseNumber(number)) Fail(*failed);
}

void CloseAllFiles() {
  std::optional<ErrorCode> first_failure;
  for (FileNumber number = 1; number <= kHighestFileNumber; ++number) {
    const std::optional<ErrorCode> failed = CloseNumber(number);
    if (!first_failure) first_failure = failed;
  }
  if (first_failure) Fail(*first_failure);
}

}  // namespace io
