// A test program for the Windows programs on a console: runs the rest of its command line in
// the same console, waits for it, then writes the rows of the console's window as the screen
// buffer holds them (ReadConsoleOutputCharacterW) to ROWS_FILE, in UTF-8, each without its
// trailing blanks and ended by LF, and ends with the program's exit status. So a test reads what
// the program left in the buffer itself, not what wine's console drew of it on the terminal.
//
//   console_rows.exe ROWS_FILE PROGRAM [ARGUMENTS...]
//
// Status 2 when the program cannot be started or the rows cannot be read or written.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/windows/programs/rest_of_command_line.h"

namespace {

// The window's rows in UTF-8, or nothing when the buffer cannot be read.
bool WindowRows(std::string& text) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(out, &info)) return false;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  std::wstring cells(static_cast<std::size_t>(columns), L' ');
  for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
    DWORD read = 0;
    if (!::ReadConsoleOutputCharacterW(out, cells.data(), static_cast<DWORD>(columns),
                                       COORD{info.srWindow.Left, row}, &read)) {
      return false;
    }
    std::size_t end = read;
    while (end > 0 && cells[end - 1] == L' ') --end;
    if (end > 0) {
      const int size = ::WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(end),
                                             nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<std::size_t>(size), '\0');
      ::WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(end), utf8.data(), size,
                            nullptr, nullptr);
      text += utf8;
    }
    text += '\n';
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::wstring command = test_programs::RestOfCommandLine(2);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return 2;
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hProcess);
  std::string rows;
  if (!WindowRows(rows)) return 2;
  FILE* file = ::_wfopen(argv[1], L"wb");
  if (file == nullptr) return 2;
  const bool written = std::fwrite(rows.data(), 1, rows.size(), file) == rows.size();
  if (std::fclose(file) != 0 || !written) return 2;
  return static_cast<int>(status);
}
