// A test program for the whole-program tests under wine: serves one file through a named pipe
// of one instance, as a program that hands its output to another would.
//
//   named_pipe_server PIPE FILE READY
//
// Makes the pipe PIPE (such as \\.\pipe\name) with room for one client, creates the file READY
// once the pipe is there, waits for the one client, writes it the bytes of FILE, closes the
// pipe and ends. Exit status 0 when every byte went, 1 otherwise.

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) return 1;
  std::ifstream source(argv[2], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(source), {}};
  const HANDLE pipe = ::CreateNamedPipeA(argv[1], PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                         1, 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 1;
  std::ofstream(argv[3]) << "ready\n";
  if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return 1;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    DWORD count = 0;
    if (!::WriteFile(pipe, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent), &count,
                     nullptr)) {
      return 1;
    }
    sent += count;
  }
  // Closed, not disconnected: the client reads every byte sent, then the end of the pipe.
  ::FlushFileBuffers(pipe);
  ::CloseHandle(pipe);
  return 0;
}
