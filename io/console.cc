#include "io/console.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/console/line_fit.h"
#include "io/console/redirected_writer.h"
#include "io/console/screen_model.h"
#include "io/console/upper_case.h"
#include "io/host/console_host.h"

namespace io {
namespace {

using console::CasePair;
using console::kUpperCasePairs;
using console::NeedsLineEnd;
using console::RedirectedWriter;
using console::ScreenModel;

// The line width of redirected output in the line-fit rule, and the screen size when the
// screen does not tell its own.
constexpr int kDefaultWidth = 80;
constexpr int kDefaultRows = 25;
// The line width of the screen device (WriteScreenBytes), whatever the screen's own width.
constexpr int kScreenDeviceWidth = 80;
// The largest screen the console keeps: a terminal that reports more columns or rows is used
// as this many from its top left corner, so that what the console keeps of the screen stays
// small (one byte a cell) whatever size is reported. No terminal on a real display comes near.
constexpr int kMaxColumns = 2048;
constexpr int kMaxRows = 1024;
// The fewest rows of a screen that text can be placed on: the window needs two rows at least
// above the bottom row to scroll. A smaller screen gets lines of text.
constexpr int kMinRows = 3;
// The pause before the exit pause takes its key, so that a key already on its way when the
// failure came does not answer it.
constexpr int kExitPauseDelayMs = 250;

// The console of this run. Before ConsoleInit, and without a terminal, both sides are
// redirected.
struct Console {
  bool started = false;
  bool ended = false;
  bool keyboard = false;
  RedirectedWriter redirected;
  // Present in screen mode on a screen that places text at a row and column.
  std::optional<ScreenModel> screen;
  // Screen mode on a screen that cannot (host::ScreenReport::addressable): lines of text, kept
  // by the redirected writer's rules and shown as glyphs.
  bool text_screen = false;
  // On such a screen, what stands on the line in progress (the question), to write again when
  // the run has the screen again after a stop; when redirected, the same for the keyboard's
  // terminal.
  std::string text_line;
  // Keys are being read as an answer (since the first key asked for after an output).
  bool reading_answer = false;
  // The line in progress was shown on the keyboard's own terminal when the keys were first
  // asked for (host::ShowOnKeyboardTerminal); what follows on that line is shown there too.
  bool shown_on_keyboard = false;
};

Console& TheConsole() {
  static Console console;
  return console;
}

int CurrentColumn(const Console& console) {
  return console.screen ? console.screen->cursor_column() : console.redirected.column();
}

int LineWidth(const Console& console) {
  return console.screen ? console.screen->width() : kDefaultWidth;
}

// What one call writes: screen operations in screen mode, bytes when redirected.
struct Output {
  ScreenModel::Operations operations;
  std::string bytes;
};

// `line_width`: the writer's line width on the screen when it is not the screen's own (0).
void Put(Console& console, std::uint8_t byte, Output& out, int line_width = 0) {
  if (console.screen) {
    console.screen->Put(byte, out.operations,
                        line_width > 0 ? line_width : console.screen->width());
  } else {
    console.redirected.Put(byte, out.bytes);
  }
}

// Everything written reaches standard output at the end of each call, so nothing is held back
// while the program works or waits. A drawing ends with the screen's own cursor at the
// layer's. Returns the failure of a write of bytes (redirected, or lines of text); a drawing on
// the screen is not looked at.
host::Status Send(Console& console, Output& out) {
  if (!console.screen) {
    const host::Status written =
        console.text_screen ? host::WriteScreenText(out.bytes) : host::WriteOutput(out.bytes);
    for (const char byte : out.bytes) {
      if (byte == '\n' || byte == '\v' || byte == '\f') {
        console.text_line.clear();
      } else if (byte != '\r') {
        console.text_line += byte;
      }
    }
    return written;
  }
  out.operations.push_back(console.screen->CursorOperation());
  host::DrawScreen(out.operations);
  host::SetScreenEnd(console.screen->EndOperations());
  return {.ok = true};
}

// Whether text can be placed at a row and column of the screen the report tells of: it can
// address its cursor, and has room for a window.
bool CanPlaceText(const host::ScreenReport& report) {
  return report.addressable && !(report.size && report.size->rows < kMinRows);
}

// The screen's size and the cursor on it from what the screen told: 80 by 25 when it tells no
// size, at most kMaxColumns by kMaxRows, the bottom row when it tells no cursor.
struct Geometry {
  int width = kDefaultWidth;
  int rows = kDefaultRows;
  int row = kDefaultRows;
  int column = 1;
};
Geometry GeometryOf(const host::ScreenReport& report) {
  Geometry geometry;
  if (report.size && report.size->rows >= kMinRows) {
    geometry.width = std::min(report.size->columns, kMaxColumns);
    geometry.rows = std::min(report.size->rows, kMaxRows);
  }
  geometry.row = geometry.rows;
  if (report.cursor) {
    geometry.row = std::min(report.cursor->row, geometry.rows);
    geometry.column = std::min(report.cursor->column, geometry.width);
  }
  return geometry;
}

// The line in progress of the screen model, as it stands on its row.
std::string LineInProgress(const ScreenModel& screen) {
  std::string line;
  const int end = std::min(screen.cursor_column() - 1, screen.width());
  for (int column = 1; column <= end; ++column) {
    line += static_cast<char>(screen.cell(screen.cursor_row(), column));
  }
  return line;
}

// A screen of lines of text, given to the user while the run was stopped and taken again: the
// line in progress is written again on a line of its own, after the user's own work. Its
// cursor tells whether that needs a line end first; without a cursor, one comes.
void CatchUpWithTextScreen(Console& console, const host::ScreenChange& change) {
  if (change.kind != host::ScreenChange::Kind::kReturned || console.text_line.empty()) return;
  const std::string line = std::move(console.text_line);
  console.text_line.clear();
  Output out;
  if (change.report.cursor && change.report.cursor->column == 1) {
    console.redirected.StartLine();
  } else {
    Put(console, '\r', out);
  }
  for (const char byte : line) Put(console, static_cast<std::uint8_t>(byte), out);
  Send(console, out);
}

// Brings the screen model up to what happened to the screen since the last output: resized,
// or given to the user while the run was stopped and taken again. The output goes on at the
// screen's real cursor, in its new size (a row that was full stays full, so that the next
// character and the next line end go to the row below it); after a stop the line in progress
// is written again there (on a row of its own), since the user's own work stands between it
// and the cursor. A screen that can no longer be asked (the run went on in the background)
// gets lines of text from here on, starting on a new line; its line in progress is written
// again when the run has the screen again.
void CatchUpWithScreen(Console& console) {
  if (!console.screen && !console.text_screen) return;
  const host::ScreenChange change = host::TakeScreenChange();
  if (change.kind == host::ScreenChange::Kind::kNone) return;
  if (console.text_screen) {
    CatchUpWithTextScreen(console, change);
    return;
  }
  ScreenModel& screen = *console.screen;
  if (!CanPlaceText(change.report)) {
    const bool mid_line = screen.started() && screen.cursor_column() > 1;
    std::string line = mid_line ? LineInProgress(screen) : std::string();
    console.screen.reset();
    console.text_screen = true;
    host::SetScreenEnd({});
    if (mid_line) {
      Output out;
      Put(console, '\r', out);
      Send(console, out);
    }
    console.text_line = std::move(line);
    return;
  }
  Geometry geometry = GeometryOf(change.report);
  // Where the cursor moved under the console, a row that was full stays full, and a row the
  // console had not begun that holds text now was written around it: the output goes on below.
  const bool moved =
      change.kind == host::ScreenChange::Kind::kMoved && change.report.cursor && screen.started();
  if (moved && screen.cursor_column() == screen.width() + 1) geometry.column = geometry.width + 1;
  const bool new_row = moved && screen.cursor_column() == 1 && geometry.column > 1;
  if (!screen.started()) {
    console.screen.emplace(geometry.width, geometry.rows, geometry.row, geometry.column);
    return;
  }
  const std::string line_in_progress =
      change.kind == host::ScreenChange::Kind::kReturned ? LineInProgress(screen) : std::string();
  Output out;
  screen.Restart(geometry.width, geometry.rows, geometry.row, geometry.column, out.operations);
  if (new_row) Put(console, '\r', out);
  if (!line_in_progress.empty()) {
    if (screen.cursor_column() > 1) Put(console, '\r', out);
    for (const char byte : line_in_progress) Put(console, static_cast<std::uint8_t>(byte), out);
  }
  Send(console, out);
}

// The run writes again: the keys typed from now on are no answer.
void EndAnswer(Console& console) {
  if (!console.reading_answer) return;
  console.reading_answer = false;
  host::SetReadingAnswer(false);
}

// The run asks for a key: the keys typed from now on are its answer. The line in progress (the
// question) is shown on the keyboard's own terminal when that is not the screen.
void StartAnswer(Console& console) {
  if (console.reading_answer) return;
  console.reading_answer = true;
  host::SetReadingAnswer(true);
  const std::string line = console.screen ? LineInProgress(*console.screen) : console.text_line;
  if (!line.empty() && host::ShowOnKeyboardTerminal(line)) console.shown_on_keyboard = true;
}

void WriteFitted(const ByteString& text, bool line_end) {
  Console& console = TheConsole();
  EndAnswer(console);
  CatchUpWithScreen(console);
  Output out;
  if (NeedsLineEnd(CurrentColumn(console), text.size(), LineWidth(console))) {
    Put(console, '\r', out);
  }
  for (const std::uint8_t byte : text.bytes()) Put(console, byte, out);
  if (line_end) Put(console, '\r', out);
  Send(console, out);
  if (console.shown_on_keyboard) {
    // The rest of the question's line (the answer) there too, up to its end.
    std::string rest(text.view());
    if (line_end) rest += "\r\n";
    host::ShowOnKeyboardTerminal(rest);
    console.shown_on_keyboard = !line_end;
  }
}

// UpperCase as one lookup per byte: a to z and the pairs' lower bytes mapped, the rest as is.
constexpr std::array<std::uint8_t, 256> kUpperCaseTable = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = UpperCaseAscii(static_cast<std::uint8_t>(byte));
  }
  for (const CasePair& pair : kUpperCasePairs) table[pair.lower] = pair.upper;
  return table;
}();

}  // namespace

void ConsoleInit() {
  Console& console = TheConsole();
  if (console.started) return;
  console.started = true;
  const bool keyboard = host::InputIsKeyboard();
  const bool screen = host::OutputIsScreen();
  host::TakeOverRunEndings(keyboard || screen);
  if (keyboard) console.keyboard = host::StartKeyboard();
  if (screen) {
    const host::ScreenReport report = host::StartScreen();
    if (!CanPlaceText(report)) {
      console.text_screen = true;
      return;
    }
    const Geometry geometry = GeometryOf(report);
    console.screen.emplace(geometry.width, geometry.rows, geometry.row, geometry.column);
  }
}

void ConsoleExit(bool after_unguarded_failure) {
  Console& console = TheConsole();
  if (console.ended) return;
  console.ended = true;
  CatchUpWithScreen(console);
  if (after_unguarded_failure && (console.screen || console.text_screen) && console.keyboard) {
    // The exit pause, written directly at the cursor: each CR LF is one new row.
    Output out;
    Put(console, '\r', out);
    for (const char c : std::string_view("Press any key to return to system")) {
      Put(console, static_cast<std::uint8_t>(c), out);
    }
    Send(console, out);
    host::Sleep(kExitPauseDelayMs);
    host::DiscardTypeAhead();
    StartAnswer(console);
    host::WaitForKeyboard();
    host::DiscardTypeAhead();
    CatchUpWithScreen(console);
    out = {};
    Put(console, '\r', out);
    Send(console, out);
  }
  host::RestoreConsole();
}

void WriteText(const ByteString& text) { WriteFitted(text, /*line_end=*/false); }

void WriteLine(const ByteString& text) { WriteFitted(text, /*line_end=*/true); }

host::Status WriteScreenBytes(const ByteString& bytes) {
  Console& console = TheConsole();
  EndAnswer(console);
  console.shown_on_keyboard = false;
  CatchUpWithScreen(console);
  Output out;
  for (const std::uint8_t byte : bytes.bytes()) Put(console, byte, out, kScreenDeviceWidth);
  return Send(console, out);
}

host::Status WriteConsoleBytes(const ByteString& bytes) { return host::WriteOutput(bytes.view()); }

void ScreenWrittenAround() {
  if (TheConsole().screen) host::ScreenWrittenAround();
}

ByteString PollKey() {
  if (!TheConsole().keyboard) {
    const std::optional<std::uint8_t> byte = host::ReadInputByte();
    if (!byte) throw EndOfRedirectedInput{};
    return ByteString{*byte};
  }
  StartAnswer(TheConsole());
  // A screen that changed while the prompt waits is caught up with at once.
  CatchUpWithScreen(TheConsole());
  // A keyboard that has gone can give no key any more: its end is the end of the input.
  std::optional<ByteString> key = host::PollKeyboard();
  if (!key) throw EndOfRedirectedInput{};
  return std::move(*key);
}

void WaitForKey() {
  if (!TheConsole().keyboard) return;
  StartAnswer(TheConsole());
  host::WaitForKeyboard();
}

ByteString UpperCase(const ByteString& text) {
  ByteString upper = text;
  for (std::uint8_t& byte : upper.bytes()) byte = kUpperCaseTable[byte];
  return upper;
}

ByteString TypedTextToCp866(const ByteString& text) { return host::TypedTextToCp866(text); }

}  // namespace io
