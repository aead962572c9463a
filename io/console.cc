#include "io/console.h"

#include <algorithm>
#include <optional>
#include <string>

#include "io/host/terminal.h"
#include "io/key_decoder.h"
#include "io/line_fit.h"
#include "io/locale_text.h"
#include "io/redirected_writer.h"
#include "io/screen_model.h"

namespace io {
namespace {

// The line width of redirected output in the line-fit rule, and the screen size when the
// terminal does not tell its own.
constexpr int kDefaultWidth = 80;
constexpr int kDefaultRows = 25;
// How long the terminal may take to report its cursor at the start. Terminals answer within a
// few milliseconds; the margin is for a loaded machine, since a late answer would put the
// output on the wrong row.
constexpr int kCursorReportTimeoutMs = 500;
// How long the rest of an escape sequence may take to follow its first bytes.
constexpr int kSequenceTimeoutMs = 30;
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
  ScreenModel::Glyphs glyphs;
  // Present in screen mode.
  std::optional<ScreenModel> screen;
  // Bytes read from the keyboard and not yet decoded into keys.
  std::string typed;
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

void Put(Console& console, std::uint8_t byte, std::string& out) {
  if (console.screen) {
    console.screen->Put(byte, out);
  } else {
    console.redirected.Put(byte, out);
  }
}

// Everything written reaches standard output at the end of each call, so nothing is held back
// while the program works or waits.
void Send(Console& console, const std::string& out) {
  host::WriteOutput(out);
  if (console.screen) host::SetExitText(console.screen->ExitSequence());
}

void WriteFitted(const ByteString& text, bool line_end) {
  Console& console = TheConsole();
  std::string out;
  if (NeedsLineEnd(CurrentColumn(console), text.size(), LineWidth(console))) {
    Put(console, '\r', out);
  }
  for (const std::uint8_t byte : text.bytes()) Put(console, byte, out);
  if (line_end) Put(console, '\r', out);
  Send(console, out);
}

// The next key among the bytes typed so far, reading more when a sequence is cut short.
ByteString NextTypedKey(Console& console) {
  bool waited = false;
  while (!console.typed.empty()) {
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(console.typed.data()), console.typed.size());
    const KeyDecoding decoded = DecodeKey(bytes, /*more_may_come=*/!waited);
    switch (decoded.kind) {
      case KeyDecoding::Kind::kKey:
        console.typed.erase(0, decoded.length);
        return decoded.key;
      case KeyDecoding::Kind::kNoKey:
        console.typed.erase(0, decoded.length);
        break;
      case KeyDecoding::Kind::kNeedMore: {
        // The rest of a sequence follows within moments; without it the bytes are decided as
        // they stand.
        const std::size_t before = console.typed.size();
        if (host::WaitForKeyboard(kSequenceTimeoutMs)) host::ReadKeyboard(console.typed);
        if (console.typed.size() == before) waited = true;
        break;
      }
    }
  }
  return {};
}

}  // namespace

void ConsoleInit() {
  Console& console = TheConsole();
  if (console.started) return;
  console.started = true;
  // The host has no version of its own to check: every POSIX system runs these programs.
  host::TakeOverSignals();
  if (host::IsTerminal(host::Stream::kInput)) {
    UseUserLocale();
    console.keyboard = host::StartKeyboard();
  }
  if (host::IsTerminal(host::Stream::kOutput)) {
    UseUserLocale();
    console.glyphs = LocaleGlyphs();
    int width = kDefaultWidth;
    int rows = kDefaultRows;
    // The window needs two rows at least above the bottom row to scroll.
    if (const std::optional<host::Size> size = host::OutputTerminalSize();
        size && size->rows >= 3) {
      width = size->columns;
      rows = size->rows;
    }
    int row = rows;
    int column = 1;
    std::string typed_ahead;
    if (const std::optional<host::Position> cursor =
            host::QueryCursor(kCursorReportTimeoutMs, typed_ahead)) {
      row = std::min(cursor->row, rows);
      column = std::min(cursor->column, width);
    }
    if (console.keyboard) console.typed += typed_ahead;
    console.screen.emplace(width, rows, row, column, console.glyphs);
  }
}

void ConsoleExit(bool after_unguarded_failure) {
  Console& console = TheConsole();
  if (console.ended) return;
  console.ended = true;
  if (after_unguarded_failure && console.screen && console.keyboard) {
    // The exit pause, written directly at the cursor: each CR LF is one new row.
    std::string out;
    console.screen->Put('\r', out);
    for (const char c : std::string_view("Press any key to return to system")) {
      console.screen->Put(static_cast<std::uint8_t>(c), out);
    }
    Send(console, out);
    host::Sleep(kExitPauseDelayMs);
    host::DiscardTypeAhead();
    console.typed.clear();
    host::WaitForKeyboard(-1);
    host::DiscardTypeAhead();
    out.clear();
    console.screen->Put('\r', out);
    Send(console, out);
  }
  if (console.screen) host::WriteOutput(console.screen->ExitSequence());
  host::SetExitText({});
  host::RestoreTerminal();
}

void WriteText(const ByteString& text) { WriteFitted(text, /*line_end=*/false); }

void WriteLine(const ByteString& text) { WriteFitted(text, /*line_end=*/true); }

void WriteScreenBytes(const ByteString& bytes) {
  Console& console = TheConsole();
  std::string out;
  for (const std::uint8_t byte : bytes.bytes()) Put(console, byte, out);
  Send(console, out);
}

void WriteConsoleBytes(const ByteString& bytes) {
  Console& console = TheConsole();
  host::WriteOutput(bytes.view());
  if (console.screen) console.screen->ForgetTerminalCursor();
}

ByteString PollKey() {
  Console& console = TheConsole();
  if (!console.keyboard) {
    const std::optional<std::uint8_t> byte = host::ReadInputByte();
    if (!byte) throw EndOfRedirectedInput{};
    return ByteString{*byte};
  }
  // A terminal that has gone can give no key any more: its end is the end of the input.
  if (console.typed.empty() && !host::ReadKeyboard(console.typed) && console.typed.empty()) {
    throw EndOfRedirectedInput{};
  }
  return NextTypedKey(console);
}

void WaitForKey() {
  Console& console = TheConsole();
  if (!console.keyboard || !console.typed.empty()) return;
  host::WaitForKeyboard(-1);
}

}  // namespace io
