#ifndef IO_HOST_TERMINAL_H_
#define IO_HOST_TERMINAL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The host's services for the console layer: standard input and output, the terminal behind
// them, and the signals that end a run. One implementation per host, chosen by the build.
// None of these throws; failures come back as values.
namespace io::host {

enum class Stream { kInput, kOutput };

// Whether the stream is a terminal.
bool IsTerminal(Stream stream);

// Ctrl-C made harmless for the whole run, and an output whose reader has gone away turned into
// lost bytes instead of the end of the program. SIGTERM and SIGHUP still end the run, after
// RestoreTerminal and after writing the exit text (SetExitText) to standard output.
void TakeOverSignals();

// Writes all of `bytes` to standard output, retrying interrupted and short writes. A failing
// write ends the attempt: the rest of the bytes are lost, and nothing is reported.
void WriteOutput(std::string_view bytes);

// One byte of standard input, read with one read call (retried when interrupted). Nothing at
// the end of the input or on a read error.
std::optional<std::uint8_t> ReadInputByte();

// Puts the terminal of standard input into raw mode (no echo, no line editing, no signals or
// flow control from keys, CR stays CR, reads return at once), saving its modes for
// RestoreTerminal. False when the modes cannot be set.
bool StartKeyboard();

struct Size {
  int columns;
  int rows;
};
// The size of the terminal of standard output, if it tells it.
std::optional<Size> OutputTerminalSize();

struct Position {
  int row;
  int column;
};
// Asks the terminal of standard output where its cursor is (a device status report) and waits
// up to `timeout_ms` for the answer. The answer is read from standard input when StartKeyboard
// succeeded, else from the output's terminal in a short-lived quiet mode. Bytes typed before
// the answer arrive on standard input are appended to `typed_ahead`.
std::optional<Position> QueryCursor(int timeout_ms, std::string& typed_ahead);

// Appends the bytes waiting on the keyboard (raw-mode standard input) to `bytes`, without
// waiting. False when the terminal has gone (hung up or closed), so that no key can come any
// more; the bytes that came before are still appended.
bool ReadKeyboard(std::string& bytes);

// Waits until the keyboard has bytes, up to `timeout_ms` (-1: without limit), without using
// the processor. True when bytes are waiting (or the terminal has gone).
bool WaitForKeyboard(int timeout_ms);

// Discards the bytes typed but not yet read.
void DiscardTypeAhead();

// Sleeps for `ms` milliseconds.
void Sleep(int ms);

// What the signal handlers write to standard output before they restore the terminal's modes:
// the terminal bytes that end the screen output as it stands now. Kept in a copy that the
// handler can read at any moment. REQUIRES: bytes.size() <= kMaxExitText.
inline constexpr std::size_t kMaxExitText = 128;
void SetExitText(std::string_view bytes);

// Gives the terminal back the modes saved by StartKeyboard and QueryCursor. Safe to repeat.
void RestoreTerminal();

}  // namespace io::host

#endif  // IO_HOST_TERMINAL_H_
