// A plain copy through ReadFile and WriteFile with one buffer, the floor that compare.py
// measures the Windows programs against: the same toolchain, the same loader and the same
// host underneath (wine on the benchmark's machine).
//
//     plain_copy_windows.exe BUFFER_KIB INPUT OUTPUT [flush]
//
// Creates or replaces OUTPUT with the bytes of INPUT, read and written one bufferful at a time;
// with "flush", the output's bytes are flushed to the disk (FlushFileBuffers) before its close,
// as the programs flush theirs, which makes it the floor of a copy that is on the disk when it
// ends. Status 0 on success, 1 on a failure, with the system's error number on standard error.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

int Failed(const char* what) {
  std::fprintf(stderr, "plain_copy_windows: %s failed, error %lu\n", what, ::GetLastError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool flush = argc == 5 && std::strcmp(argv[4], "flush") == 0;
  if (argc != 4 && !flush) {
    std::fprintf(stderr, "usage: plain_copy_windows BUFFER_KIB INPUT OUTPUT [flush]\n");
    return 1;
  }
  const long kib = std::strtol(argv[1], nullptr, 10);
  if (kib <= 0 || kib > 64 * 1024) {
    std::fprintf(stderr, "plain_copy_windows: a buffer of 1 to 65536 KiB\n");
    return 1;
  }
  const DWORD size = static_cast<DWORD>(kib) * 1024;
  const std::unique_ptr<char[]> buffer(new char[size]);

  const HANDLE input = ::CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (input == INVALID_HANDLE_VALUE) return Failed("opening the input");
  // Opened as it is, and emptied only when it holds bytes: wine makes CREATE_ALWAYS a cut even
  // of a new file, after which ext4 writes the whole output out to the disk at its close (about
  // a quarter of the copy's samples, perf record), which would make this floor slower than a copy
  // has to be.
  const HANDLE output = ::CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return Failed("opening the output");
  LARGE_INTEGER old_size{};
  if (!::GetFileSizeEx(output, &old_size)) return Failed("GetFileSizeEx");
  if (old_size.QuadPart > 0 && !::SetEndOfFile(output)) return Failed("SetEndOfFile");
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(input, buffer.get(), size, &got, nullptr)) return Failed("ReadFile");
    if (got == 0) break;
    DWORD put = 0;
    if (!::WriteFile(output, buffer.get(), got, &put, nullptr) || put != got) {
      return Failed("WriteFile");
    }
  }
  if (flush && !::FlushFileBuffers(output)) return Failed("FlushFileBuffers");
  if (!::CloseHandle(output)) return Failed("closing the output");
  ::CloseHandle(input);
  return 0;
}
