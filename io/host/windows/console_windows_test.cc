// The Windows console host on a real console: keys injected as input records (WriteConsoleInputW)
// come back through PollKeyboard, and screen operations are read back cell by cell from the
// screen buffer. A console exists only when the program runs in one: tests/windows runs this
// program on a tmux pane under wine; elsewhere (ctest, headless) every test is skipped.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "io/byte_string.h"
#include "io/host/console_host.h"

namespace io::host {
namespace {

HANDLE In() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Out() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

// Both handles must be consoles: with either one redirected to a file or pipe, GetConsoleMode
// fails on it and the tests that need a console are skipped. The mode itself is not used.
bool HaveConsole() {
  DWORD mode = 0;
  return ::GetConsoleMode(In(), &mode) && ::GetConsoleMode(Out(), &mode);
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave only the helper, and the test would run on without a console.
#define SKIP_WITHOUT_CONSOLE()                                                           \
  do {                                                                                   \
    if (!HaveConsole()) GTEST_SKIP() << "no console: tests/windows runs this on a pane"; \
  } while (false)

INPUT_RECORD Key(bool down, WORD virtual_key, WORD scan_code, wchar_t character,
                 DWORD control_keys = 0, WORD repeat = 1) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = repeat;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.wVirtualScanCode = scan_code;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = control_keys;
  return record;
}

// The assertions return from this function only. A failed injection marks the test as failed, but
// the test itself goes on to poll for keys that may not have come.
void Inject(const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  ASSERT_TRUE(
      ::WriteConsoleInputW(In(), records.data(), static_cast<DWORD>(records.size()), &written));
  ASSERT_EQ(written, records.size());
}

class ConsoleWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a console there is nothing to prepare. The skip itself is left to each test body,
    // since a test that needs no console runs in this fixture too.
    if (!HaveConsole()) return;
    ::GetConsoleMode(In(), &input_mode_);
    ::FlushConsoleInputBuffer(In());
    // A blank window, its cursor at the top: what GoogleTest printed so far is gone, and what
    // it prints next does not scroll the window.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(Out(), &info);
    // The window's corner, which need not be the buffer's: the fill below starts at cell 0,0 and
    // covers the whole buffer, while the cursor goes to the top of the visible part.
    const COORD origin{info.srWindow.Left, info.srWindow.Top};
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(Out(), L' ', static_cast<DWORD>(info.dwSize.X * info.dwSize.Y),
                                  COORD{0, 0}, &done);
    ::SetConsoleCursorPosition(Out(), origin);
  }
  void TearDown() override {
    if (!HaveConsole()) return;
    // Also reached when an assertion ends a test early, so the next test finds the keyboard's mode
    // given back. After a test that called RestoreConsole itself this changes nothing: the saved
    // mode and the end operations were dropped by the first call.
    RestoreConsole();
  }

  // The keyboard's mode as SetUp found it, before StartKeyboard sets it to 0.
  DWORD input_mode_ = 0;
};

TEST_F(ConsoleWindowsTest, InjectedRecordsComeBackAsKeysAndTheModeIsGivenBack) {
  SKIP_WITHOUT_CONSOLE();
  ASSERT_TRUE(InputIsKeyboard());
  ASSERT_TRUE(StartKeyboard());
  // Starts as 1 so that a failed GetConsoleMode cannot pass for the expected 0.
  DWORD raw = 1;
  ::GetConsoleMode(In(), &raw);
  EXPECT_EQ(raw, 0u);  // no line input, no echo, no processed input: Ctrl-C is a key
  // Ten records make nine keys: the release of x, Ctrl alone and the euro sign give none, and the
  // last record gives three. Ctrl-Break comes back as the two bytes 0, 0 and F1 as 0 and its scan
  // code.
  Inject({
      Key(true, 0x58, 0x2D, L'x'), Key(false, 0x58, 0x2D, L'x'),
      Key(true, 0x11, 0x1D, 0, LEFT_CTRL_PRESSED),                      // Ctrl alone
      Key(true, 0x43, 0x2E, 3, LEFT_CTRL_PRESSED),                      // Ctrl-C
      Key(true, VK_CANCEL, 0x46, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY),  // Ctrl-Break
      Key(true, 0x70, 0x3B, 0),                                         // F1
      Key(true, 0x1B, 0x01, 0x1B),                                      // Esc, as Windows gives it
      Key(true, 0x49, 0x17, L'\u0448'),                                 // ш on a Russian layout
      Key(true, 0, 0, L'\u20AC'),                                       // a character cp866 lacks
      Key(true, 0x41, 0x1E, L'a', 0, 3),                                // a, repeated three times
  });
  std::vector<ByteString> keys;
  // An empty key means that nothing is waiting, and no value that the keyboard cannot be read.
  // Nine keys and the empty one take ten polls; the bound of 20 only keeps a wrong decoder from
  // looping for ever.
  for (int i = 0; i < 20; ++i) {
    const std::optional<ByteString> key = PollKeyboard();
    ASSERT_TRUE(key.has_value());
    if (key->empty()) break;
    keys.push_back(*key);
  }
  const std::vector<ByteString> expected = {ByteString("x"),     ByteString{3},   ByteString{0, 0},
                                            ByteString{0, 0x3B}, ByteString{27},  ByteString{0xE8},
                                            ByteString("a"),     ByteString("a"), ByteString("a")};
  EXPECT_EQ(keys, expected);
  RestoreConsole();
  DWORD restored = 0;
  ::GetConsoleMode(In(), &restored);
  EXPECT_EQ(restored, input_mode_);
}

TEST_F(ConsoleWindowsTest, TheWaitEndsWithAKeyAndSkipsRecordsThatAreNone) {
  SKIP_WITHOUT_CONSOLE();
  ASSERT_TRUE(StartKeyboard());
  // A release and Shift alone signal the input handle but decode to no key, so the wait has to
  // read past them and end on Y.
  Inject({Key(false, 0x59, 0x15, L'y'), Key(true, 0x10, 0x2A, 0, SHIFT_PRESSED),
          Key(true, 0x59, 0x15, L'Y', SHIFT_PRESSED)});
  WaitForKeyboard();
  EXPECT_EQ(PollKeyboard(), ByteString("Y"));
  EXPECT_EQ(PollKeyboard(), ByteString());
  // The key is not polled before the discard, so it is still a record in the console's input
  // buffer, and it is the flush there that removes it.
  Inject({Key(true, 0x4E, 0x31, L'n')});
  DiscardTypeAhead();
  EXPECT_EQ(PollKeyboard(), ByteString());
}

// The cells of `row` (1-based, in the window) from column 1, `count` of them, and whether each
// has attribute 7.
std::wstring Cells(const CONSOLE_SCREEN_BUFFER_INFO& info, int row, int count,
                   bool* all_grey = nullptr) {
  std::wstring cells(static_cast<std::size_t>(count), L'\0');
  std::vector<WORD> attributes(static_cast<std::size_t>(count));
  // Row and column 1 are the window's top left cell, so row 5 of a window whose top is 0 is buffer
  // row 4.
  const COORD at{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + row - 1)};
  DWORD done = 0;
  ::ReadConsoleOutputCharacterW(Out(), cells.data(), static_cast<DWORD>(count), at, &done);
  ::ReadConsoleOutputAttribute(Out(), attributes.data(), static_cast<DWORD>(count), at, &done);
  if (all_grey != nullptr) {
    *all_grey = true;
    for (const WORD attribute : attributes) *all_grey = *all_grey && attribute == 7;
  }
  return cells;
}

// Puts text on the window past the host's drawing. Only characters are written; the cells keep
// their attributes.
void Write(const CONSOLE_SCREEN_BUFFER_INFO& info, int row, const std::wstring& text) {
  const COORD at{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + row - 1)};
  DWORD done = 0;
  ::WriteConsoleOutputCharacterW(Out(), text.data(), static_cast<DWORD>(text.size()), at, &done);
}

TEST_F(ConsoleWindowsTest, ScreenOperationsOnTheWindowLeaveTheBottomRowAlone) {
  SKIP_WITHOUT_CONSOLE();
  ASSERT_TRUE(OutputIsScreen());
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(Out(), &info));
  // The window's edges are inclusive: 0 to 79 is 80 columns.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  // Must come before any DrawScreen, which places its cells by the origin and size stored here.
  const ScreenReport report = StartScreen();
  ASSERT_TRUE(report.size.has_value());
  EXPECT_EQ(report.size->columns, columns);
  EXPECT_EQ(report.size->rows, rows);
  Write(info, rows, L"bottom row");

  using Kind = ScreenOperation::Kind;
  // The byte 1 is drawn as its glyph, not obeyed as a control character, because kPut writes cells
  // directly.
  const std::vector<ScreenOperation> put = {
      {.kind = Kind::kStart, .columns = columns, .rows = rows},
      {.kind = Kind::kPut, .row = 2, .column = 3, .characters = "A\xB3\xE8\x01"},
      {.kind = Kind::kPut, .row = rows - 1, .column = 1, .characters = "last"},
  };
  DrawScreen(put);
  // A whole row in one operation, longer than the host's own buffer for cells.
  std::string row_of_letters;
  for (int column = 0; column < columns; ++column) {
    // Bytes 0x80 to 0x9F are the 32 Cyrillic capitals of cp866, U+0410 to U+042F in the same
    // order. An 80-column row is drawn in pieces of 64 and 16 cells, so the comparison also checks
    // where the second piece lands.
    row_of_letters.push_back(static_cast<char>(0x80 + column % 32));
  }
  DrawScreen(std::vector<ScreenOperation>{
      {.kind = Kind::kPut, .row = 5, .column = 1, .characters = row_of_letters}});
  std::wstring letters;
  for (int column = 0; column < columns; ++column) {
    letters.push_back(static_cast<wchar_t>(0x0410 + column % 32));
  }
  EXPECT_EQ(Cells(info, 5, columns), letters);
  bool grey = false;
  EXPECT_EQ(Cells(info, 2, 6, &grey), std::wstring(L"  A\u2502\u0448\u263A"));
  EXPECT_TRUE(grey);
  CONSOLE_CURSOR_INFO cursor{};
  ::GetConsoleCursorInfo(Out(), &cursor);
  EXPECT_FALSE(cursor.bVisible);

  // Row 2 moves to row 1 and row rows - 1 to rows - 2, leaving rows - 1 blank; the bottom row lies
  // outside the scrolled region.
  DrawScreen(std::vector<ScreenOperation>{{.kind = Kind::kScroll, .row = rows - 1, .column = 1}});
  EXPECT_EQ(Cells(info, 1, 6), std::wstring(L"  A\u2502\u0448\u263A"));
  EXPECT_EQ(Cells(info, rows - 2, 4), L"last");
  EXPECT_EQ(Cells(info, rows - 1, 4), L"    ");
  EXPECT_EQ(Cells(info, rows, 10), L"bottom row");

  DrawScreen(std::vector<ScreenOperation>{{.kind = Kind::kClearWindow}});
  for (int row = 1; row < rows; ++row) {
    EXPECT_EQ(Cells(info, row, columns), std::wstring(static_cast<std::size_t>(columns), L' '))
        << row;
  }
  EXPECT_EQ(Cells(info, rows, 10), L"bottom row");

  // Only stored here; RestoreConsole draws it, which places the cursor and shows it again.
  SetScreenEnd(std::vector<ScreenOperation>{{.kind = Kind::kEnd, .row = 3, .column = 7}});
  RestoreConsole();
  ::GetConsoleCursorInfo(Out(), &cursor);
  EXPECT_TRUE(cursor.bVisible);
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(Out(), &info));
  // Column 7 and row 3 count from 1, the buffer's offsets from 0: hence 6 and 2.
  EXPECT_EQ(info.dwCursorPosition.X - info.srWindow.Left, 6);
  EXPECT_EQ(info.dwCursorPosition.Y - info.srWindow.Top, 2);
}

// Bytes written to the console around the layer (a file that is the console, the console device)
// go on at the layer's cursor, not where the console's own cursor was; the next change the
// layer takes is the cursor they left, once.
TEST_F(ConsoleWindowsTest, BytesWrittenAroundGoOnAtTheLayersCursor) {
  SKIP_WITHOUT_CONSOLE();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(Out(), &info));
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  StartScreen();
  EXPECT_EQ(TakeScreenChange().kind, ScreenChange::Kind::kNone);
  using Kind = ScreenOperation::Kind;
  DrawScreen(std::vector<ScreenOperation>{
      {.kind = Kind::kStart, .columns = columns, .rows = rows},
      {.kind = Kind::kPut, .row = 1, .column = 1, .characters = "banner"},
      {.kind = Kind::kPut, .row = 2, .column = 1, .characters = "question Y"},
      {.kind = Kind::kPlaceCursor, .row = 4, .column = 1}});
  // The console file, written in two pieces, the layer drawing nothing between them.
  const HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ScreenWrittenAround();
  ::WriteFile(console, "text\r\nmore", 10, &done, nullptr);
  ScreenWrittenAround();
  ::WriteFile(console, " of it\r\n", 8, &done, nullptr);
  ::CloseHandle(console);
  EXPECT_EQ(Cells(info, 1, 8), L"banner  ");
  EXPECT_EQ(Cells(info, 2, 12), L"question Y  ");
  EXPECT_EQ(Cells(info, 4, 6), L"text  ");
  EXPECT_EQ(Cells(info, 5, 12), L"more of it  ");
  ScreenChange change = TakeScreenChange();
  EXPECT_EQ(change.kind, ScreenChange::Kind::kMoved);
  ASSERT_TRUE(change.report.cursor.has_value());
  EXPECT_EQ(change.report.cursor->row, 6);
  EXPECT_EQ(change.report.cursor->column, 1);
  EXPECT_EQ(TakeScreenChange().kind, ScreenChange::Kind::kNone);

  // The console device's bytes, after the layer's cursor ended a full row: they start on the
  // row below it.
  DrawScreen(std::vector<ScreenOperation>{
      {.kind = Kind::kStart, .row = 6, .column = 1, .columns = columns, .rows = rows},
      {.kind = Kind::kPut,
       .row = 6,
       .column = 1,
       .characters = std::string(static_cast<std::size_t>(columns), 'x')},
      {.kind = Kind::kPlaceCursor, .row = 6, .column = columns + 1}});
  WriteOutput("device\r\n");
  EXPECT_EQ(Cells(info, 6, columns), std::wstring(static_cast<std::size_t>(columns), L'x'));
  EXPECT_EQ(Cells(info, 7, 8), L"device  ");
  change = TakeScreenChange();
  EXPECT_EQ(change.kind, ScreenChange::Kind::kMoved);
  ASSERT_TRUE(change.report.cursor.has_value());
  EXPECT_EQ(change.report.cursor->row, 8);
  EXPECT_EQ(change.report.cursor->column, 1);
  SetScreenEnd(std::vector<ScreenOperation>{{.kind = Kind::kEnd, .row = 8, .column = 1}});
}

TEST_F(ConsoleWindowsTest, TypedTextBecomesCp866) {
  // Each character that cp866 lacks becomes one question mark however many bytes it takes, three
  // for the euro sign and four for the emoji; the stray byte 0xFF, which is not UTF-8, becomes one
  // as well.
  EXPECT_EQ(TypedTextToCp866(ByteString("a\xD1\x88-\xE2\x82\xAC-\xF0\x9F\x98\x80-\xFF")),
            ByteString({'a', 0xE8, '-', '?', '-', '?', '-', '?'}));
}

}  // namespace
}  // namespace io::host
