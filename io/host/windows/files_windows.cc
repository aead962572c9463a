// The host's files on Windows, through the Win32 file functions. Names arrive as the user typed
// them, in UTF-8, and are opened as UTF-16 with CreateFileW, so any name the system takes opens.

// The programs run on Windows Vista and later (the build sets _WIN32_WINNT to Vista's 0x0600).
// This file alone asks for Windows 8's declarations, for one information class: the file's
// 128-bit id (FILE_ID_INFO, FileIdInfo) of GetFileInformationByHandleEx, a function of Vista's.
// An older Windows refuses that class, and the identity then falls back to the handle's own
// (Described, below), as for a handle with no file index.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "io/host/codecs/windows_error_kinds.h"
#include "io/host/files_host.h"
#include "io/host/windows/find_byte_steps.h"
#include "io/host/windows/text_windows.h"

namespace io::host {
namespace {

HANDLE HandleOf(FileHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

HostFailure LastFailure() { return codecs::FailureOfWindowsError(::GetLastError()); }

// Whether `name` starts with a drive letter that names no drive.
bool OnAMissingDrive(const std::wstring& name) {
  if (name.size() < 2 || name[1] != L':') return false;
  const wchar_t root[] = {name[0], L':', L'\\', L'\0'};
  return ::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

// The failure of an open of `name` that the system refused: a refusal on a folder is the
// folder's, since a folder is never opened as a file, and a name on a drive that does not
// exist (which the system reports as a missing path, wine as a missing file) is the drive's.
HostFailure OpenFailure(const std::wstring& name) {
  const DWORD error = ::GetLastError();
  if ((error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) && OnAMissingDrive(name)) {
    return HostFailure::kNoDrive;
  }
  // A console name (CON, CONOUT$, CONIN$) with no console behind it: wine answers an invalid
  // handle, the console that the name stands for. The device is not there.
  if (error == ERROR_INVALID_HANDLE) return HostFailure::kNoDevice;
  if (error == ERROR_ACCESS_DENIED || error == ERROR_FILE_EXISTS) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return HostFailure::kIsDirectory;
    }
  }
  return codecs::FailureOfWindowsError(error);
}

// A pipe or a device has no file index: it gets an identity no file and no probe can have (the
// handle's value under a volume that does not exist), so it is never taken for another file.
constexpr std::uint64_t kNoVolume = ~std::uint64_t{0};

// A file time, in its 100 ns units.
std::int64_t TimeOf(const FILETIME& time) {
  return static_cast<std::int64_t>(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

FileInfo Described(HANDLE handle) {
  FileInfo info;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      info.type = FileType::kCharacterDevice;
      break;
    case FILE_TYPE_PIPE:
      info.type = FileType::kStream;
      break;
    default:
      info.type = FileType::kRegular;
      break;
  }
  BY_HANDLE_FILE_INFORMATION file{};
  FILE_ID_INFO id{};
  if (info.type == FileType::kRegular && ::GetFileInformationByHandle(handle, &file)) {
    info.identity = {file.dwVolumeSerialNumber,
                     std::uint64_t{file.nFileIndexHigh} << 32 | file.nFileIndexLow};
    info.length =
        static_cast<std::int64_t>(std::uint64_t{file.nFileSizeHigh} << 32 | file.nFileSizeLow);
    info.modified = TimeOf(file.ftLastWriteTime);
    info.changed = TimeOf(file.ftCreationTime);
  } else if (info.type == FileType::kRegular &&
             ::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    // Wine's standard handles made from a file descriptor of its host (a shell's `> log`) have
    // no volume to tell, only the file's index: the low half of its 128-bit id.
    std::uint64_t index = 0;
    std::memcpy(&index, id.FileId.Identifier, sizeof index);
    info.identity = {.file = index, .volume_known = false};
  } else {
    info.identity = {kNoVolume,
                     static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle))};
  }
  return info;
}

OpenResult Open(const ByteString& name, DWORD access, DWORD sharing, DWORD disposition,
                DWORD flags) {
  const std::optional<std::wstring> wide = WideFromUtf8(name.view());
  if (!wide) return {.failure = HostFailure::kBadName};
  const HANDLE handle =
      ::CreateFileW(wide->c_str(), access, sharing, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {.failure = OpenFailure(*wide)};
  OpenResult result{.ok = true,
                    .handle = static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(handle)),
                    .info = Described(handle)};
  // A handle that answers for a console mode is the console itself (CON, CONIN$). One open for
  // writing alone (CON, CONOUT$ as an output) cannot answer that, the mode asking for read
  // access, but takes a console write of no characters, which no other device takes (NUL
  // refuses it).
  DWORD mode = 0;
  DWORD none = 0;
  result.info.console =
      result.info.type == FileType::kCharacterDevice &&
      (::GetConsoleMode(handle, &mode) != 0 ||
       ((access & GENERIC_WRITE) != 0 && ::WriteConsoleW(handle, L"", 0, &none, nullptr) != 0));
  return result;
}

Status Failed() { return {.failure = LastFailure()}; }

// The system's folder of named pipes on this machine, where every open is a client's
// connection.
constexpr std::wstring_view kPipeFolder = L"\\\\.\\pipe\\";

// Whether `name` is in the folder of named pipes: \\.\pipe\ (also written \\?\pipe\, or
// with forward slashes, the word in any case) and a pipe's name after it.
bool IsPipeName(const std::wstring& name) {
  if (name.size() <= kPipeFolder.size()) return false;
  const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (!slash(name[0]) || !slash(name[1]) || (name[2] != L'.' && name[2] != L'?') ||
      !slash(name[3])) {
    return false;
  }
  for (std::size_t i = 4; i < kPipeFolder.size(); ++i) {
    const wchar_t c = name[i];
    const wchar_t lower = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    if (kPipeFolder[i] == L'\\' ? !slash(c) : lower != kPipeFolder[i]) return false;
  }
  return true;
}

// What a named pipe's name denotes, without a connection to it: an open would be a session of
// the server's (it would serve it, and an instance it has only once would be gone for the run's
// own open). WaitNamedPipeW asks only whether the pipe is there: it answers at once when an
// instance waits for a client, after the shortest wait (1 ms) that every instance is taken,
// and with the reason when there is no such pipe.
OpenResult ProbePipe(const std::wstring& name) {
  // The wait takes the folder written in its own form only.
  std::wstring pipe(kPipeFolder);
  pipe.append(name, kPipeFolder.size());
  if (!::WaitNamedPipeW(pipe.c_str(), 1) && ::GetLastError() != ERROR_SEM_TIMEOUT) {
    return {.failure = LastFailure()};
  }
  OpenResult result{.ok = true};
  result.info.type = FileType::kStream;
  result.info.identity = {kNoVolume, 0};
  return result;
}

}  // namespace

OpenResult Probe(const ByteString& name) {
  if (const std::optional<std::wstring> wide = WideFromUtf8(name.view());
      wide && IsPipeName(*wide)) {
    return ProbePipe(*wide);
  }
  // Opened for no access at all, which no sharing mode of another program refuses, and with
  // backup semantics, which lets a folder open so that it can be told from a file.
  OpenResult result = Open(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!result.ok) return result;
  const HANDLE handle = HandleOf(result.handle);
  BY_HANDLE_FILE_INFORMATION file{};
  const bool folder = ::GetFileInformationByHandle(handle, &file) &&
                      (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  ::CloseHandle(handle);
  if (folder) return {.failure = HostFailure::kIsDirectory};
  if (result.info.identity.volume == kNoVolume) result.info.identity.file = 0;
  result.handle = {};
  return result;
}

OpenResult ProbeStandardOutput() {
  const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return {.failure = HostFailure::kNotFound};
  }
  return {.ok = true, .info = Described(handle)};
}

OpenResult OpenForInput(const ByteString& name) {
  // Others may go on reading and writing the file while it is read, as on other hosts.
  return Open(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
              FILE_ATTRIBUTE_NORMAL);
}

OpenResult OpenForOutput(const ByteString& name, Creation creation) {
  // Created when missing, never cut here (the file layer cuts it at its first write-out), and
  // shared for reading only: a second writer is refused with a sharing violation.
  return Open(name, GENERIC_WRITE, FILE_SHARE_READ,
              creation == Creation::kCreateOnly ? CREATE_NEW : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

CountResult Read(FileHandle handle, std::uint8_t* into, std::size_t size) {
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
  DWORD count = 0;
  if (!::ReadFile(HandleOf(handle), into, asked, &count, nullptr)) {
    // A pipe whose writer has gone, or a file read past its end: the end of the input. A named
    // pipe whose server ended the session (DisconnectNamedPipe after the bytes it sent, the
    // usual end of a server) answers ERROR_PIPE_NOT_CONNECTED once they are read: its end too.
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ||
        error == ERROR_PIPE_NOT_CONNECTED) {
      return {.ok = true, .count = 0};
    }
    return {.failure = codecs::FailureOfWindowsError(error)};
  }
  return {.ok = true, .count = count};
}

CountResult Length(FileHandle handle) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(HandleOf(handle), &size)) return {.failure = LastFailure()};
  return {.ok = true, .count = size.QuadPart};
}

Status Write(FileHandle handle, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
    DWORD count = 0;
    if (!::WriteFile(HandleOf(handle), bytes, asked, &count, nullptr)) return Failed();
    // A full disk may take part of a write and report success: the rest would not go either.
    if (count < asked) return {.failure = HostFailure::kShortWrite};
    bytes += count;
    size -= count;
  }
  return {.ok = true};
}

// The C runtime's memchr (msvcrt) tests one byte at a time, which under wine made it the
// largest part of a long copy's time (bench/measurements-2026-12-21.md). Here the bytes are
// tested many at a time, in the steps that the build takes for the target processor
// (find_byte_steps.h); only the step that holds the byte is searched one by one.
std::size_t FindByte(const std::uint8_t* bytes, std::size_t size, std::uint8_t byte) {
  std::size_t at = StepsWithoutByte(bytes, size, byte);
  for (; at < size; ++at) {
    if (bytes[at] == byte) return at;
  }
  return size;
}

// A file's allocation size is the space preallocated for it from its start; set past its end,
// it leaves the end where it is.
bool Preallocate(FileHandle handle, std::int64_t /*from*/, std::int64_t end) {
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = end;
  return ::SetFileInformationByHandle(HandleOf(handle), FileAllocationInfo, &allocation,
                                      sizeof allocation) != 0;
}

Status ReleasePreallocation(FileHandle handle) {
  FILE_ALLOCATION_INFO allocation{};
  if (!::GetFileSizeEx(HandleOf(handle), &allocation.AllocationSize)) return Failed();
  if (!::SetFileInformationByHandle(HandleOf(handle), FileAllocationInfo, &allocation,
                                    sizeof allocation)) {
    return Failed();
  }
  return {.ok = true};
}

// A WriteFile costs more than a POSIX write(2): it passes through the system's own file layer
// first (under wine, ntdll's, before the host's write), so a long copy writes in larger pieces
// here than on POSIX: fewer calls, and less of a long copy's time (the figures:
// bench/measurements-2026-12-21.md).
std::size_t LongWriteSize() { return 512 * 1024; }

// Windows has no call that starts a file's write-back without waiting for it: the flush at the
// end writes it all.
void StartWriteBack(FileHandle /*handle*/, std::int64_t /*from*/, std::int64_t /*end*/) {}

Status Flush(FileHandle handle) {
  if (!::FlushFileBuffers(HandleOf(handle))) return Failed();
  return {.ok = true};
}

// The file's FlushFileBuffers writes its own entry in the folder out with it (NTFS logs the
// create with the file's metadata, and the flush commits that log).
Status FlushFolderOf(const ByteString& /*name*/) { return {.ok = true}; }

Status TruncateToEmpty(FileHandle handle) {
  const HANDLE file = HandleOf(handle);
  // An empty file (one this run created, above all) is left alone: under wine the truncation is an
  // ftruncate(2) even of an empty file, after which ext4 writes the whole output out to the disk
  // at its close, a large part of a long copy's time (bench/measurements-2026-12-21.md).
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) && size.QuadPart == 0) return {.ok = true};
  if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return Failed();
  if (!::SetEndOfFile(file)) return Failed();
  return {.ok = true};
}

Status Close(FileHandle handle) {
  if (!::CloseHandle(HandleOf(handle))) return Failed();
  return {.ok = true};
}

}  // namespace io::host
