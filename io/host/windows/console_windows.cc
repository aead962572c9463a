// The console's host services on the Windows console, through the classic console functions
// (no virtual-terminal sequences): the screen is the visible window of the screen buffer, its
// cells written with WriteConsoleOutputCharacterW at positions the console layer keeps, the
// rows above the bottom row scrolled with ScrollConsoleScreenBuffer; keys are read as input
// records (ReadConsoleInputW) and decoded by KeyOfRecord. A handle is the console when
// GetConsoleMode succeeds on it: NUL is a character device too, but not a console.
//
// Bytes that reach the console around the layer (a file that is the console, CON, CONOUT$; the
// console device CONS:) are written by the console at its own cursor, which is first put at the
// layer's cursor; where they left it is then the layer's next start (TakeScreenChange), so that
// they never land on the layer's lines nor its lines on them.
//
// Given back on every way out (RestoreConsole, and a console control event that ends the run):
// the input mode and the cursor's shape, the cursor placed at the layer's cursor. The code
// pages are never changed: every character goes through the console as UTF-16.

#include <windows.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "io/host/codecs/console_key_record.h"
#include "io/host/codecs/windows_error_kinds.h"
#include "io/host/console_host.h"
#include "io/host/cp866_glyphs.h"

namespace io::host {
namespace {

// Light grey on black.
constexpr WORD kAttribute = 7;
// The status a process ended by a console control event has on Windows.
constexpr UINT kEndedByControlEvent = 0xC000013A;

HANDLE Input() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// Taken by the drawing of the screen and by the end of a run from a console control event,
// which comes on a thread of its own.
SRWLOCK console_lock = SRWLOCK_INIT;

struct Lock {
  Lock() { ::AcquireSRWLockExclusive(&console_lock); }
  ~Lock() { ::ReleaseSRWLockExclusive(&console_lock); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

// The keyboard's mode before the run, once StartKeyboard changed it.
std::optional<DWORD> saved_input_mode;
// Keys decoded from the records read so far and not yet handed out.
std::deque<ByteString> keys;

// The screen: the window's top left cell in the buffer, the cursor's shape before the run, and
// the layer's cursor as its last drawing left it (column `columns` + 1 on a full row), once
// StartScreen ran.
struct Screen {
  COORD origin{};
  int columns = 0;
  int rows = 0;
  CONSOLE_CURSOR_INFO cursor{};
  int cursor_row = 1;
  int cursor_column = 1;
};
std::optional<Screen> screen;
// Bytes reached the console around the layer since TakeScreenChange last looked.
bool written_around = false;
// The operations that end the screen output as it stands now.
std::vector<ScreenOperation> screen_end;

COORD Cell(int row, int column) {
  return {static_cast<SHORT>(screen->origin.X + column - 1),
          static_cast<SHORT>(screen->origin.Y + row - 1)};
}

// Blanks `count` cells from `at`, light grey on black.
void Blank(COORD at, DWORD count) {
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(Output(), L' ', count, at, &done);
  ::FillConsoleOutputAttribute(Output(), kAttribute, count, at, &done);
}

// Rows 2 to `last` of the window move up one row and row `last` comes in blank; rows below
// `last` are left alone.
void ScrollUpToRow(int last) {
  const SHORT left = screen->origin.X;
  const SHORT right = static_cast<SHORT>(left + screen->columns - 1);
  const SHORT top = screen->origin.Y;
  const SHORT bottom = static_cast<SHORT>(top + last - 1);
  const SMALL_RECT moved{left, static_cast<SHORT>(top + 1), right, bottom};
  const SMALL_RECT clip{left, top, right, bottom};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = kAttribute;
  ::ScrollConsoleScreenBufferW(Output(), &moved, &clip, COORD{left, top}, &fill);
}

void Draw(const ScreenOperation& operation) {
  const HANDLE out = Output();
  switch (operation.kind) {
    case ScreenOperation::Kind::kStart: {
      CONSOLE_CURSOR_INFO hidden = screen->cursor;
      hidden.bVisible = FALSE;
      ::SetConsoleCursorInfo(out, &hidden);
      break;
    }
    case ScreenOperation::Kind::kPut: {
      // In pieces of a fixed buffer: nothing is allocated while the console is locked, so that
      // the report of exhausted memory can still draw.
      wchar_t cells[64];
      const std::string& characters = operation.characters;
      for (std::size_t done_bytes = 0; done_bytes < characters.size();) {
        const std::size_t count = std::min(std::size(cells), characters.size() - done_bytes);
        for (std::size_t i = 0; i < count; ++i) {
          const auto byte = static_cast<std::uint8_t>(characters[done_bytes + i]);
          cells[i] = static_cast<wchar_t>(kCp866Glyphs[byte]);
        }
        const COORD at = Cell(operation.row, operation.column + static_cast<int>(done_bytes));
        DWORD done = 0;
        ::WriteConsoleOutputCharacterW(out, cells, static_cast<DWORD>(count), at, &done);
        ::FillConsoleOutputAttribute(out, kAttribute, static_cast<DWORD>(count), at, &done);
        done_bytes += count;
      }
      break;
    }
    case ScreenOperation::Kind::kScroll:
      // The clip keeps the bottom row R out of it.
      ScrollUpToRow(screen->rows - 1);
      break;
    case ScreenOperation::Kind::kScrollScreen:
      ScrollUpToRow(operation.rows);
      break;
    case ScreenOperation::Kind::kClearWindow:
      for (int row = 1; row < screen->rows; ++row) {
        Blank(Cell(row, 1), static_cast<DWORD>(screen->columns));
      }
      break;
    case ScreenOperation::Kind::kBell: {
      DWORD done = 0;
      ::WriteConsoleW(out, L"\a", 1, &done, nullptr);
      break;
    }
    case ScreenOperation::Kind::kPlaceCursor:
      // The console's size is not followed: its cursor is placed when bytes go around the
      // layer (FollowLayerCursor), and at the end.
      screen->cursor_row = operation.row;
      screen->cursor_column = operation.column;
      break;
    case ScreenOperation::Kind::kEnd:
      ::SetConsoleCursorPosition(out, Cell(operation.row, operation.column));
      ::SetConsoleCursorInfo(out, &screen->cursor);
      break;
  }
}

// Before bytes go to the console around the layer: the console's cursor is put where the layer's
// next character would go (on a full row, the start of the row below it), once for all the
// bytes that go around before the layer draws again. Called with the console locked.
void FollowLayerCursor() {
  if (!screen || written_around) return;
  written_around = true;
  int row = screen->cursor_row;
  int column = screen->cursor_column;
  if (column > screen->columns) {
    if (row < screen->rows) {
      ++row;
      column = 1;
    } else {
      column = screen->columns;
    }
  }
  ::SetConsoleCursorPosition(Output(), Cell(row, column));
}

// The window's size and the console's cursor in it, as the buffer tells them now; `started`,
// when given, takes the window's place in the buffer and its size.
ScreenReport AskScreen(Screen* started) {
  ScreenReport report;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(Output(), &info)) return report;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (started != nullptr) {
    started->origin = {info.srWindow.Left, info.srWindow.Top};
    started->columns = columns;
    started->rows = rows;
  }
  report.size = ScreenReport::Size{columns, rows};
  const COORD cursor = info.dwCursorPosition;
  if (cursor.X >= info.srWindow.Left && cursor.X <= info.srWindow.Right &&
      cursor.Y >= info.srWindow.Top && cursor.Y <= info.srWindow.Bottom) {
    report.cursor =
        ScreenReport::Position{cursor.Y - info.srWindow.Top + 1, cursor.X - info.srWindow.Left + 1};
  }
  return report;
}

// The console as it was: the screen's end drawn, the keyboard's mode given back.
void Restore() {
  for (const ScreenOperation& operation : screen_end) Draw(operation);
  screen_end.clear();
  if (saved_input_mode) {
    ::SetConsoleMode(Input(), *saved_input_mode);
    saved_input_mode.reset();
  }
}

// Ctrl-C and Ctrl-Break never end the run (with processed input off Ctrl-C arrives as a key);
// closing the console window, logging off and shutting down do, after the console is given
// back.
BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;
    default: {
      Lock lock;
      Restore();
      ::ExitProcess(kEndedByControlEvent);
    }
  }
}

// Decodes the records waiting on the keyboard into `keys`, without waiting. False when the
// keyboard cannot be read any more.
bool ReadRecords() {
  const HANDLE in = Input();
  for (;;) {
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(in, &waiting)) return false;
    if (waiting == 0) return true;
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!::ReadConsoleInputW(in, records, std::min<DWORD>(waiting, 64), &count)) return false;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
      const codecs::ConsoleKeyRecord record{
          .key_down = event.bKeyDown != 0,
          .virtual_key = event.wVirtualKeyCode,
          .scan_code = event.wVirtualScanCode,
          .character = static_cast<char16_t>(event.uChar.UnicodeChar),
          .control_keys = event.dwControlKeyState,
      };
      if (const std::optional<ByteString> key = codecs::KeyOfRecord(record)) {
        for (WORD repeat = std::max<WORD>(event.wRepeatCount, 1); repeat > 0; --repeat) {
          keys.push_back(*key);
        }
      }
    }
  }
}

}  // namespace

// Taken with a console or without: Ctrl-C must be a key, and a console's close must end the
// run, whatever the standard handles are.
void TakeOverRunEndings(bool /*terminal*/) { ::SetConsoleCtrlHandler(OnControlEvent, TRUE); }

bool InputIsKeyboard() { return IsConsole(Input()); }

bool StartKeyboard() {
  DWORD mode = 0;
  if (!::GetConsoleMode(Input(), &mode)) return false;
  // No line input, no echo, no processed input (Ctrl-C is a key), no mouse or window events.
  if (!::SetConsoleMode(Input(), 0)) return false;
  saved_input_mode = mode;
  return true;
}

std::optional<ByteString> PollKeyboard() {
  if (keys.empty() && !ReadRecords() && keys.empty()) return std::nullopt;
  if (keys.empty()) return ByteString();
  ByteString key = std::move(keys.front());
  keys.pop_front();
  return key;
}

void WaitForKeyboard() {
  // The handle is signalled while any record waits; records that are no key are read and
  // dropped, so that the wait never turns into a spin.
  while (keys.empty()) {
    if (::WaitForSingleObject(Input(), INFINITE) != WAIT_OBJECT_0) return;
    if (!ReadRecords()) return;
  }
}

void DiscardTypeAhead() {
  ::FlushConsoleInputBuffer(Input());
  keys.clear();
}

// The console has no key that suspends or quits a run: every key is a key, answer or not.
void SetReadingAnswer(bool /*reading*/) {}

// The answer is read from the console's own input; the question is not shown elsewhere.
bool ShowOnKeyboardTerminal(std::string_view /*cp866*/) { return false; }

std::optional<std::uint8_t> ReadInputByte() {
  std::uint8_t byte = 0;
  DWORD count = 0;
  // The end of a pipe is a read of nothing, or a broken pipe: both are the end of the input.
  if (!::ReadFile(Input(), &byte, 1, &count, nullptr) || count != 1) return std::nullopt;
  return byte;
}

bool OutputIsScreen() { return IsConsole(Output()); }

ScreenReport StartScreen() {
  Screen started;
  const ScreenReport report = AskScreen(&started);
  if (!report.size) return report;
  if (!::GetConsoleCursorInfo(Output(), &started.cursor)) started.cursor = {25, TRUE};
  started.cursor.bVisible = TRUE;
  if (report.cursor) {
    started.cursor_row = report.cursor->row;
    started.cursor_column = report.cursor->column;
  }
  Lock lock;
  screen = started;
  written_around = false;
  return report;
}

void DrawScreen(std::span<const ScreenOperation> operations) {
  Lock lock;
  for (const ScreenOperation& operation : operations) Draw(operation);
}

void SetScreenEnd(std::span<const ScreenOperation> operations) {
  std::vector<ScreenOperation> end(operations.begin(), operations.end());
  Lock lock;
  screen_end.swap(end);
}

Status WriteOutput(std::string_view bytes) {
  const HANDLE out = Output();
  // No standard output at all (a run started with none): WriteFile would fail on the handle.
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return {.failure = HostFailure::kNoDevice};
  if (screen) {
    // The console shows the bytes' cp866 glyphs whatever its code page; control bytes keep
    // their meaning (CR, LF, BEL, backspace, tab).
    std::wstring text;
    for (const char c : bytes) {
      const auto byte = static_cast<std::uint8_t>(c);
      text.push_back(byte < 0x20 ? static_cast<wchar_t>(byte)
                                 : static_cast<wchar_t>(kCp866Glyphs[byte]));
    }
    Lock lock;
    FollowLayerCursor();
    DWORD done = 0;
    if (!::WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr)) {
      return {.failure = codecs::FailureOfWindowsError(::GetLastError())};
    }
    if (done < text.size()) return {.failure = HostFailure::kShortWrite};
    return {.ok = true};
  }
  while (!bytes.empty()) {
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    DWORD written = 0;
    if (!::WriteFile(out, bytes.data(), asked, &written, nullptr)) {
      return {.failure = codecs::FailureOfWindowsError(::GetLastError())};
    }
    if (written == 0) return {.failure = HostFailure::kShortWrite};
    bytes.remove_prefix(written);
  }
  return {.ok = true};
}

// The console window is the run's alone: no suspend, and its size is not followed. Its cursor
// is, after bytes went around the layer: the window may have moved in the buffer with them.
ScreenChange TakeScreenChange() {
  Lock lock;
  if (!screen || !written_around) return {};
  written_around = false;
  return {.kind = ScreenChange::Kind::kMoved, .report = AskScreen(&*screen)};
}

void ScreenWrittenAround() {
  Lock lock;
  FollowLayerCursor();
}

// Every report of this host is addressable; the console shows cp866 glyphs as WriteOutput does.
Status WriteScreenText(std::string_view cp866) { return WriteOutput(cp866); }

void Sleep(int ms) { ::Sleep(static_cast<DWORD>(ms)); }

void RestoreConsole() {
  Lock lock;
  Restore();
}

}  // namespace io::host
