// A test program for the whole-program tests under wine: a named pipe of one instance served
// as a program that hands its output to another, or takes another's, would serve it.
//
//   named_pipe_server PIPE FILE READY [HOW]
//
// Makes the pipe PIPE (such as \\.\pipe\name) with room for one client, creates the file READY
// once the pipe is there, waits for the one client and serves it HOW:
//   close       (the default) writes it the bytes of FILE at once, then closes the pipe;
//   disconnect  writes them in pieces of 4 KiB, waits until the client has read them all
//               (FlushFileBuffers), ends the session (DisconnectNamedPipe) and closes the pipe:
//               the usual end of a server;
//   receive     reads what the client writes until it closes its end, into FILE.
// Exit status 0 when every byte went (receive: when the client wrote something), 1 otherwise.

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool Send(HANDLE pipe, const std::string& bytes, std::size_t piece) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    DWORD count = 0;
    const auto size = static_cast<DWORD>(std::min(piece, bytes.size() - sent));
    if (!::WriteFile(pipe, bytes.data() + sent, size, &count, nullptr)) return false;
    sent += count;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 1;
  const std::string how = argc == 5 ? argv[4] : "close";
  if (how != "close" && how != "disconnect" && how != "receive") return 1;
  const bool receive = how == "receive";
  const HANDLE pipe =
      ::CreateNamedPipeA(argv[1], receive ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND,
                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 1;
  std::ofstream(argv[3]) << "ready\n";
  if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return 1;
  if (receive) {
    std::string bytes;
    char buffer[4096];
    DWORD count = 0;
    // The client's close is a broken pipe, or a read of nothing under wine.
    while (::ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      bytes.append(buffer, count);
    }
    std::ofstream(argv[2], std::ios::binary) << bytes;
    ::CloseHandle(pipe);
    return bytes.empty() ? 1 : 0;
  }
  std::ifstream source(argv[2], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(source), {}};
  if (how == "close") {
    if (!Send(pipe, bytes, bytes.size())) return 1;
    // Closed, not disconnected: the client reads every byte sent, then the end of the pipe.
    ::FlushFileBuffers(pipe);
    ::CloseHandle(pipe);
    return 0;
  }
  if (!Send(pipe, bytes, 4096)) return 1;
  ::FlushFileBuffers(pipe);
  ::DisconnectNamedPipe(pipe);
  ::CloseHandle(pipe);
  return 0;
}
