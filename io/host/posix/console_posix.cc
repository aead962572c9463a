// The console's host services on a POSIX terminal: termios raw mode, TIOCGWINSZ, the cursor
// position report, poll(2) and write(2), the screen drawn in ECMA-48/VT sequences (VtScreen),
// keys decoded from the terminal's bytes (DecodeKey), and the signals that end a run.
//
// One saved copy of each terminal's modes, given back on every way out: the normal end
// (RestoreConsole from ConsoleExit) and SIGTERM or SIGHUP (the handler writes the screen's end
// and restores, then the process dies by the same signal). SIGINT is ignored for the whole run.
//
// Sequences sent here: CSI 6 n (device status report: the cursor position), answered by
// CSI row ; column R.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "io/console/key_decoder.h"
#include "io/console/vt_screen.h"
#include "io/host/console_host.h"
#include "io/host/posix/locale_posix.h"

namespace io::host {
namespace {

using Size = ScreenReport::Size;
using Position = ScreenReport::Position;

// A terminal whose modes were changed, with the modes it had. Written before the handlers can
// read it (`saved` is set last).
struct SavedModes {
  int fd = -1;
  termios modes{};
  volatile sig_atomic_t saved = 0;
};
// [0]: standard input in raw mode; [1]: the output's terminal during the cursor query.
SavedModes saved_modes[2];

// How long the terminal may take to report its cursor at the start. Terminals answer within a
// few milliseconds; the margin is for a loaded machine, since a late answer would put the
// output on the wrong row.
constexpr int kCursorReportTimeoutMs = 500;
// How long the rest of an escape sequence may take to follow its first bytes.
constexpr int kSequenceTimeoutMs = 30;

bool keyboard_started = false;
// Bytes read from the keyboard and not yet decoded into keys.
std::string typed;

// Present once StartScreen has run (standard output is a terminal).
VtScreen::Glyphs glyphs;
std::optional<VtScreen> screen;
// The bytes that end the screen output as it stands now.
std::string screen_end;

// What the signal handlers write to standard output before they restore the terminal's modes:
// screen_end, in a copy that the handler can read at any moment.
constexpr std::size_t kMaxExitText = 128;

// The exit text in two copies: the handler reads the one `exit_text_active` names while the
// other one is rewritten.
struct ExitText {
  char bytes[kMaxExitText];
  std::size_t size = 0;
};
ExitText exit_texts[2];
std::atomic<int> exit_text_active{0};

// write(2) of all bytes, for the handlers too (async-signal-safe).
void WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void RestoreSavedModes() {
  for (SavedModes& saved : saved_modes) {
    if (saved.saved) {
      tcsetattr(saved.fd, TCSADRAIN, &saved.modes);
      saved.saved = 0;
    }
  }
}

// SIGTERM and SIGHUP: the terminal as it was, then death by the same signal (the handler is
// installed with SA_RESETHAND, so the raise takes the default action).
void EndBySignal(int signal_number) {
  const int saved_errno = errno;
  const ExitText& text = exit_texts[exit_text_active.load()];
  WriteAll(STDOUT_FILENO, text.bytes, text.size);
  RestoreSavedModes();
  errno = saved_errno;
  raise(signal_number);
}

void SaveModes(SavedModes& saved, int fd, const termios& modes) {
  saved.fd = fd;
  saved.modes = modes;
  saved.saved = 1;
}

// Reads what comes on `fd` for up to `timeout_ms` until `bytes` ends in a cursor position
// report; returns the report's position, the bytes before it left in `bytes`.
std::optional<Position> ReadPositionReport(int fd, int timeout_ms, std::string& bytes) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsed_ms =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed_ms >= timeout_ms) return std::nullopt;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(timeout_ms - elapsed_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[64];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    bytes.append(chunk, static_cast<std::size_t>(got));
    // The report: ESC [ digits ; digits R, at the end of what came so far.
    if (bytes.empty() || bytes.back() != 'R') continue;
    std::size_t start_of_report = bytes.rfind("\x1b[");
    if (start_of_report == std::string::npos) continue;
    int numbers[2] = {0, 0};
    int index = 0;
    bool well_formed = true;
    for (std::size_t i = start_of_report + 2; i + 1 < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c >= '0' && c <= '9' && numbers[index] < 10000) {
        numbers[index] = numbers[index] * 10 + (c - '0');
      } else if (c == ';' && index == 0) {
        index = 1;
      } else {
        well_formed = false;
        break;
      }
    }
    if (!well_formed || index != 1 || numbers[0] < 1 || numbers[1] < 1) continue;
    bytes.resize(start_of_report);
    return Position{numbers[0], numbers[1]};
  }
}

}  // namespace

void TakeOverRunEndings() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);

  struct sigaction end {};
  end.sa_handler = EndBySignal;
  sigemptyset(&end.sa_mask);
  sigaddset(&end.sa_mask, SIGTERM);
  sigaddset(&end.sa_mask, SIGHUP);
  end.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    // A signal that whoever started the run ignores (as nohup does with SIGHUP) stays ignored:
    // the user asked for the run to go on without it.
    struct sigaction inherited {};
    if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal_number, &end, nullptr);
  }
}

bool InputIsKeyboard() { return isatty(STDIN_FILENO) == 1; }

bool OutputIsScreen() { return isatty(STDOUT_FILENO) == 1; }

void WriteOutput(std::string_view bytes) {
  WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
  if (screen) screen->ForgetCursor();
}

std::optional<std::uint8_t> ReadInputByte() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

bool StartKeyboard() {
  UseUserLocale();
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return false;
  SaveModes(saved_modes[0], STDIN_FILENO, modes);
  termios raw = modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN keeps what was typed before the start: it is read as keys.
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return false;
  keyboard_started = true;
  return true;
}

namespace {

// The size of the terminal of standard output, if it tells it.
std::optional<Size> OutputTerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return Size{size.ws_col, size.ws_row};
}

// Whether standard input and standard output are the same terminal.
bool InputIsTheOutputsTerminal() {
  struct stat input {};
  struct stat output {};
  return fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         input.st_rdev == output.st_rdev;
}

// Asks the terminal of standard output where its cursor is (a device status report) and waits
// up to `timeout_ms` for the answer. The answer is read from standard input when StartKeyboard
// succeeded, else from the output's terminal in a short-lived quiet mode. Bytes typed before
// the answer arrive on standard input are appended to `typed_ahead`.
std::optional<Position> QueryCursor(int timeout_ms, std::string& typed_ahead) {
  if (keyboard_started && InputIsTheOutputsTerminal()) {
    std::string bytes;
    WriteAll(STDOUT_FILENO, "\x1b[6n", 4);
    const std::optional<Position> position = ReadPositionReport(STDIN_FILENO, timeout_ms, bytes);
    typed_ahead += bytes;
    return position;
  }
  // Standard input is not this terminal: the answer is read on a descriptor of its own, with
  // the terminal quiet (no echo, no line editing) only while the answer comes. A terminal in
  // raw mode for the keyboard already is.
  const char* name = ttyname(STDOUT_FILENO);
  if (name == nullptr) return std::nullopt;
  const int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<Position> position;
  termios modes{};
  if (tcgetattr(fd, &modes) == 0) {
    SaveModes(saved_modes[1], fd, modes);
    termios quiet = modes;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &quiet) == 0) {
      WriteAll(STDOUT_FILENO, "\x1b[6n", 4);
      std::string bytes;
      position = ReadPositionReport(fd, timeout_ms, bytes);
    }
    tcsetattr(fd, TCSANOW, &modes);
    saved_modes[1].saved = 0;
  }
  close(fd);
  return position;
}

// Appends the bytes waiting on the keyboard (raw-mode standard input) to `bytes`, without
// waiting. False when the terminal has gone (hung up or closed), so that no key can come any
// more; the bytes that came before are still appended.
bool ReadKeyboard(std::string& bytes) {
  for (;;) {
    char chunk[256];
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
      if (static_cast<std::size_t>(got) == sizeof chunk) continue;
      return true;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    // In raw mode a read of nothing means no key waiting, and also a terminal that has hung up.
    pollfd state{STDIN_FILENO, POLLIN, 0};
    if (poll(&state, 1, 0) < 0) return true;
    return (state.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
  }
}

// Waits until the keyboard has bytes, up to `timeout_ms` (-1: without limit), without using
// the processor. True when bytes are waiting (or the terminal has gone).
bool WaitForKeyboardBytes(int timeout_ms) {
  for (;;) {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&waiting, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

// The next key among the bytes typed so far, reading more when a sequence is cut short.
ByteString NextTypedKey() {
  bool waited = false;
  while (!typed.empty()) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(typed.data()),
                                              typed.size());
    const KeyDecoding decoded = DecodeKey(bytes, /*more_may_come=*/!waited, DecodeLocaleChar);
    switch (decoded.kind) {
      case KeyDecoding::Kind::kKey:
        typed.erase(0, decoded.length);
        return decoded.key;
      case KeyDecoding::Kind::kNoKey:
        typed.erase(0, decoded.length);
        break;
      case KeyDecoding::Kind::kNeedMore: {
        // The rest of a sequence follows within moments; without it the bytes are decided as
        // they stand.
        const std::size_t before = typed.size();
        if (WaitForKeyboardBytes(kSequenceTimeoutMs)) ReadKeyboard(typed);
        if (typed.size() == before) waited = true;
        break;
      }
    }
  }
  return {};
}

void SetExitText(std::string_view bytes) {
  const int inactive = 1 - exit_text_active.load();
  ExitText& text = exit_texts[inactive];
  text.size = std::min(bytes.size(), kMaxExitText);
  if (text.size > 0) std::memcpy(text.bytes, bytes.data(), text.size);
  exit_text_active.store(inactive);
}

}  // namespace

ScreenReport StartScreen() {
  UseUserLocale();
  glyphs = LocaleGlyphs();
  screen.emplace(glyphs);
  ScreenReport report;
  report.size = OutputTerminalSize();
  std::string typed_ahead;
  report.cursor = QueryCursor(kCursorReportTimeoutMs, typed_ahead);
  if (keyboard_started) typed += typed_ahead;
  return report;
}

void DrawScreen(std::span<const ScreenOperation> operations) {
  std::string out;
  for (const ScreenOperation& operation : operations) screen->Encode(operation, out);
  WriteAll(STDOUT_FILENO, out.data(), out.size());
}

void SetScreenEnd(std::span<const ScreenOperation> operations) {
  screen_end = screen->EncodeEnd(operations);
  SetExitText(screen_end);
}

std::optional<ByteString> PollKeyboard() {
  if (typed.empty() && !ReadKeyboard(typed) && typed.empty()) return std::nullopt;
  return NextTypedKey();
}

void WaitForKeyboard() {
  if (typed.empty()) WaitForKeyboardBytes(-1);
}

void DiscardTypeAhead() {
  tcflush(STDIN_FILENO, TCIFLUSH);
  typed.clear();
}

void Sleep(int ms) {
  timespec delay{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

void RestoreConsole() {
  WriteAll(STDOUT_FILENO, screen_end.data(), screen_end.size());
  screen_end.clear();
  SetExitText({});
  RestoreSavedModes();
}

}  // namespace io::host
