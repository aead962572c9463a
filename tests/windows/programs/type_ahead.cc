// A test program for the Windows programs on a console: puts key records into the console's
// input as if the keys of its first argument had been typed (WriteConsoleInputW: a key down
// and a key up for each character), then runs the rest of its command line in the same
// console, waits for it and ends with its exit status. So the keys wait in the console's input
// before the program starts, where keys typed on the terminal wine's console draws on cannot
// be put: wine reads those only once a program reads the console.
//
//   type_ahead.exe KEYS PROGRAM [ARGUMENTS...]
//
// KEYS: ASCII letters and digits. Status 2 when the keys cannot be put or the program cannot be
// started.
#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "tests/windows/programs/rest_of_command_line.h"

namespace {

INPUT_RECORD Key(bool down, wchar_t character) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  key.bKeyDown = down;
  key.wRepeatCount = 1;
  const wchar_t upper = static_cast<wchar_t>(std::towupper(character));
  key.wVirtualKeyCode = static_cast<WORD>(upper);  // VK_0 to VK_9 and VK_A to VK_Z
  key.wVirtualScanCode = static_cast<WORD>(::MapVirtualKeyW(key.wVirtualKeyCode, MAPVK_VK_TO_VSC));
  key.uChar.UnicodeChar = character;
  key.dwControlKeyState = character != upper || !std::iswalpha(character) ? 0 : SHIFT_PRESSED;
  return record;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::vector<INPUT_RECORD> records;
  for (const wchar_t* key = argv[1]; *key != L'\0'; ++key) {
    records.push_back(Key(true, *key));
    records.push_back(Key(false, *key));
  }
  DWORD written = 0;
  if (!::WriteConsoleInputW(::GetStdHandle(STD_INPUT_HANDLE), records.data(),
                            static_cast<DWORD>(records.size()), &written) ||
      written != records.size()) {
    return 2;
  }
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
  return static_cast<int>(status);
}
