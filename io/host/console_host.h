#ifndef IO_HOST_CONSOLE_HOST_H_
#define IO_HOST_CONSOLE_HOST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/byte_string.h"
#include "io/host/files_host.h"

// The host's services for the console layer (io/console.cc): standard output as a screen or as
// a stream of bytes, the keyboard or redirected input, and the requests from outside that end a
// run. One implementation per host, chosen by the build. None of these throws; failures come
// back as values.
namespace io::host {

// Takes over, for the whole run, what the user and the system can do to it from outside: the
// interrupt key (Ctrl-C, Ctrl-Break) becomes a key like any other; a request to end the run
// (the terminal hung up, the system or another program ending it, the console window closed)
// gives the console back as RestoreConsole does and then ends the run by that same request;
// a request to suspend the run (where the host has one) gives the console back for the time
// being and takes it again when the run goes on. A request whoever started the run chose to
// ignore stays ignored. `terminal` tells whether standard input or output is the terminal or
// console (InputIsKeyboard, OutputIsScreen). Where the host's default for a request already
// does the same (a run with no terminal, on POSIX), nothing is installed.
void TakeOverRunEndings(bool terminal);

// --- Input.

// Whether standard input is a keyboard (a terminal or a console), not redirected.
bool InputIsKeyboard();

// Starts taking keys from the keyboard: no echo, no line editing, every key as it is typed,
// Ctrl-C as the key 3. False when the keyboard cannot be set up so: input then counts as
// redirected. A keyboard that belongs to another program for the moment (a run in the
// background of a shell) is left as it is until the run has it; the first key asked of it then
// waits for that, as any program that reads it does.
bool StartKeyboard();

// The next key typed, without waiting: empty when none is waiting, one byte for an ordinary
// key, two (0 and the PC scan code) for an extended key. Keys typed before the run started
// come first. Nothing when the keyboard has gone (hung up, closed), so that no key can come any
// more; the keys that came before it are still handed out first.
std::optional<ByteString> PollKeyboard();

// Waits, without using the processor, until PollKeyboard may have a key (or the keyboard has
// gone).
void WaitForKeyboard();

// Discards the keys typed but not yet taken.
void DiscardTypeAhead();

// Whether the keys typed are the answer the run waits for (true from the first key it asks for
// until its next output): then every key the keyboard can give reaches PollKeyboard, save the
// one that suspends the run (where the host has one). Between answers, the keys that suspend
// and that quit a program (where the host has them) do so, as for any program; the interrupt
// key stays a key.
void SetReadingAnswer(bool reading);

// Shows `cp866` (as WriteScreenText shows it) on the keyboard's own terminal when that is not
// the screen of standard output (standard output redirected, closed, or another terminal), so
// that a question asked there is seen by whoever must answer it. False when the keyboard's
// terminal is the screen, or cannot be written: nothing is shown.
bool ShowOnKeyboardTerminal(std::string_view cp866);

// One byte of redirected standard input. Nothing at its end or on a read error.
std::optional<std::uint8_t> ReadInputByte();

// --- Output.

// Whether standard output is a screen (a terminal or a console), not redirected.
bool OutputIsScreen();

// What the screen tells of itself; each part is missing when it does not tell.
struct ScreenReport {
  // False when text cannot be placed at a row and column of this screen (it declares it
  // cannot address its cursor, or the run does not have it: a run in the background): the
  // console then writes it lines of text through WriteScreenText, and size and cursor are
  // missing.
  bool addressable = true;
  struct Size {
    int columns;
    int rows;
  };
  struct Position {
    int row;
    int column;
  };
  std::optional<Size> size;
  std::optional<Position> cursor;  // 1-based
};
// Starts screen output on standard output and asks the screen for its size and its cursor.
// REQUIRES: OutputIsScreen(); StartKeyboard already tried.
ScreenReport StartScreen();

// What happened to the screen since StartScreen or the last call, and what it tells of itself
// now when something did: its cursor moved under the console (the window resized, or bytes
// reached it around DrawScreen), or it was given back to the user and taken again (the run
// suspended and resumed), so that its contents and cursor are no longer the console's. A
// screen of lines of text (not addressable) is told only that it was taken again, once the run
// has it in the foreground. REQUIRES: StartScreen has run.
struct ScreenChange {
  enum class Kind : std::uint8_t { kNone, kMoved, kReturned };
  Kind kind = Kind::kNone;
  ScreenReport report = {};
};
ScreenChange TakeScreenChange();

// One step of screen output. Rows and columns are 1-based, counted on the screen that
// StartScreen reported (on a console, its visible window); `characters` are cp866 bytes, each
// shown as its glyph (kCp866Glyphs, io/host/cp866_glyphs.h), light grey on black.
struct ScreenOperation {
  enum class Kind : std::uint8_t {
    // The first output: the screen is `columns` by `rows`, text goes into a window of rows 1 to
    // `rows` - 1 and the bottom row is never written, scrolled or cleared. The cursor is hidden
    // from here on. Comes again when the output starts again after a ScreenChange, with `row`,
    // `column` the layer's cursor: the screen's own cursor, which the screen reported there,
    // stays where it is.
    kStart,
    // Only right before a kStart that starts the output again after a ScreenChange, with the
    // screen's cursor on its bottom row: the whole screen of `rows` rows, that row included,
    // scrolled up one row, its new bottom row blank, so that the text on it stays with the
    // output that follows and the bottom row is free; the screen's cursor goes up with it, to
    // its column on the row above.
    kScrollScreen,
    // `characters` at `row`, from `column` on, one cell each, all on that row.
    kPut,
    // The window scrolled up one row, its new last row blank; `row`, `column` is the layer's
    // cursor (on the window's last row).
    kScroll,
    // Every row of the window blank; the bottom row stays as it is.
    kClearWindow,
    // The bell.
    kBell,
    // The last operation of each drawing: the layer's cursor is at `row`, `column` (column W + 1
    // when the row is full). The screen's own cursor, hidden, is put there (on column W for a
    // full row), so that where a screen that moves its contents on a resize (a terminal that
    // rewraps its lines) reports its cursor afterwards is where the output goes on.
    kPlaceCursor,
    // The end of screen output: the screen as it was set up before kStart, the cursor visible
    // at `row`, `column`.
    kEnd,
  };
  Kind kind;
  int row = 0;
  int column = 0;
  int columns = 0;  // kStart
  int rows = 0;     // kStart, kScrollScreen
  std::string characters = {};
};

// Shows the operations on the screen, in order; they have reached it when this returns.
void DrawScreen(std::span<const ScreenOperation> operations);

// The operations that end the screen output as it stands now, for RestoreConsole and for a run
// ended from outside (TakeOverRunEndings). Kept in a copy that can be used at any moment.
void SetScreenEnd(std::span<const ScreenOperation> operations);

// Writes lines of text to a screen that is not addressable (ScreenReport): BEL, TAB, LF, VT,
// FF and CR as those bytes, every other cp866 byte as its glyph (kCp866Glyphs), so that no
// byte reaches the screen as a control of its own. Fails as WriteOutput does.
Status WriteScreenText(std::string_view cp866);

// Writes `bytes` to standard output as they are, retrying interrupted and short writes: the
// redirected output, and the bytes of the console device. On a screen, as after
// ScreenWrittenAround. A failing write ends the attempt: the rest of the bytes are lost, and
// the failure comes back (kShortWrite for a write that took nothing and gave no reason; the
// failure of a standard output that is not there at all, closed or never given): the console's
// own lines go on without it, the screen and console devices report it.
Status WriteOutput(std::string_view bytes);

// Bytes reached the screen other than through DrawScreen (a file that is the run's own
// terminal): its cursor is no longer where the console put it. Where the host follows its
// screen's cursor, the next TakeScreenChange tells kMoved.
void ScreenWrittenAround();

// --- Text and time.

// Text as the user gave it to the host (a file name on the command line) as cp866 bytes for
// the console: ASCII bytes stay as they are; a character cp866 lacks, or a byte that does not
// decode, becomes '?'.
ByteString TypedTextToCp866(const ByteString& text);

// Sleeps for `ms` milliseconds.
void Sleep(int ms);

// --- The end.

// Gives the console back as it was: the screen ended by the operations of SetScreenEnd (which
// are then forgotten), the keyboard's and the screen's modes restored. Safe to repeat.
void RestoreConsole();

}  // namespace io::host

#endif  // IO_HOST_CONSOLE_HOST_H_
