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

// The line width of redirected output in the line-fit rule, and the screen size when the
// screen does not tell its own.
constexpr int kDefaultWidth = 80;
constexpr int kDefaultRows = 25;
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
  // Present in screen mode.
  std::optional<ScreenModel> screen;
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

void Put(Console& console, std::uint8_t byte, Output& out) {
  if (console.screen) {
    console.screen->Put(byte, out.operations);
  } else {
    console.redirected.Put(byte, out.bytes);
  }
}

// Everything written reaches standard output at the end of each call, so nothing is held back
// while the program works or waits.
void Send(Console& console, const Output& out) {
  if (!console.screen) {
    host::WriteOutput(out.bytes);
    return;
  }
  host::DrawScreen(out.operations);
  host::SetScreenEnd(console.screen->EndOperations());
}

void WriteFitted(const ByteString& text, bool line_end) {
  Console& console = TheConsole();
  Output out;
  if (NeedsLineEnd(CurrentColumn(console), text.size(), LineWidth(console))) {
    Put(console, '\r', out);
  }
  for (const std::uint8_t byte : text.bytes()) Put(console, byte, out);
  if (line_end) Put(console, '\r', out);
  Send(console, out);
}

// UpperCase as one lookup per byte: a to z and the pairs' lower bytes mapped, the rest as is.
constexpr std::array<std::uint8_t, 256> kUpperCaseTable = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = static_cast<std::uint8_t>(byte);
  }
  for (int byte = 'a'; byte <= 'z'; ++byte) {
    table[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte - 0x20);
  }
  for (const CasePair& pair : kUpperCasePairs) table[pair.lower] = pair.upper;
  return table;
}();

}  // namespace

void ConsoleInit() {
  Console& console = TheConsole();
  if (console.started) return;
  console.started = true;
  host::TakeOverRunEndings();
  if (host::InputIsKeyboard()) console.keyboard = host::StartKeyboard();
  if (host::OutputIsScreen()) {
    const host::ScreenReport report = host::StartScreen();
    int width = kDefaultWidth;
    int rows = kDefaultRows;
    // The window needs two rows at least above the bottom row to scroll.
    if (report.size && report.size->rows >= 3) {
      width = report.size->columns;
      rows = report.size->rows;
    }
    int row = rows;
    int column = 1;
    if (report.cursor) {
      row = std::min(report.cursor->row, rows);
      column = std::min(report.cursor->column, width);
    }
    console.screen.emplace(width, rows, row, column);
  }
}

void ConsoleExit(bool after_unguarded_failure) {
  Console& console = TheConsole();
  if (console.ended) return;
  console.ended = true;
  if (after_unguarded_failure && console.screen && console.keyboard) {
    // The exit pause, written directly at the cursor: each CR LF is one new row.
    Output out;
    console.screen->Put('\r', out.operations);
    for (const char c : std::string_view("Press any key to return to system")) {
      console.screen->Put(static_cast<std::uint8_t>(c), out.operations);
    }
    Send(console, out);
    host::Sleep(kExitPauseDelayMs);
    host::DiscardTypeAhead();
    host::WaitForKeyboard();
    host::DiscardTypeAhead();
    out.operations.clear();
    console.screen->Put('\r', out.operations);
    Send(console, out);
  }
  host::RestoreConsole();
}

void WriteText(const ByteString& text) { WriteFitted(text, /*line_end=*/false); }

void WriteLine(const ByteString& text) { WriteFitted(text, /*line_end=*/true); }

void WriteScreenBytes(const ByteString& bytes) {
  Console& console = TheConsole();
  Output out;
  for (const std::uint8_t byte : bytes.bytes()) Put(console, byte, out);
  Send(console, out);
}

void WriteConsoleBytes(const ByteString& bytes) { host::WriteOutput(bytes.view()); }

ByteString PollKey() {
  if (!TheConsole().keyboard) {
    const std::optional<std::uint8_t> byte = host::ReadInputByte();
    if (!byte) throw EndOfRedirectedInput{};
    return ByteString{*byte};
  }
  // A keyboard that has gone can give no key any more: its end is the end of the input.
  std::optional<ByteString> key = host::PollKeyboard();
  if (!key) throw EndOfRedirectedInput{};
  return std::move(*key);
}

void WaitForKey() {
  if (TheConsole().keyboard) host::WaitForKeyboard();
}

ByteString UpperCase(const ByteString& text) {
  ByteString upper = text;
  for (std::uint8_t& byte : upper.bytes()) byte = kUpperCaseTable[byte];
  return upper;
}

ByteString TypedTextToCp866(const ByteString& text) { return host::TypedTextToCp866(text); }

}  // namespace io
