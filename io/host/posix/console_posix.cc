// The console's host services on a POSIX terminal: termios raw mode, TIOCGWINSZ, the cursor
// position report, poll(2) and write(2), the screen drawn in ECMA-48/VT sequences (VtScreen),
// keys decoded from the terminal's bytes (DecodeKey), and what the signals that end, stop and
// resume a run or resize its terminal do to the terminal (which signal does what is the table
// of signals_posix.cc).
//
// One saved copy of each terminal's modes, given back on every way out: the normal end
// (RestoreConsole from ConsoleExit) and every signal that would end the process (the handler
// writes the screen's end and restores, then the process dies by the same signal). A stop
// (SIGTSTP, SIGTTIN, SIGTTOU) gives the terminal back the same way before the process stops;
// on SIGCONT, in the foreground, it is taken again.
//
// The terminal's modes are changed only by a process of its foreground process group: a run
// in the background leaves them alone until it is brought to the foreground.
//
// Sequences sent here: CSI 6 n (device status report: the cursor position), answered by
// CSI row ; column R; DECTCEM (CSI ? 25 l, CSI ? 25 h) on a resume.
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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "io/host/codecs/vt_key_decoder.h"
#include "io/host/codecs/vt_screen.h"
#include "io/host/console_host.h"
#include "io/host/posix/signals_posix.h"
#include "io/host/posix/text_posix.h"
#include "io/host/posix/write_loop.h"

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

// Blocks the handled signals (HandledSignals) for its lifetime.
class HeldSignals final {
 public:
  // A run that took no signals (no terminal) has none to hold: no call is made.
  HeldSignals() : holds_(sigisemptyset(&HandledSignals()) == 0) {
    if (holds_) sigprocmask(SIG_BLOCK, &HandledSignals(), &before_);
  }
  ~HeldSignals() {
    if (holds_) sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  bool holds_;
  sigset_t before_;
};

// Whether keys are to be taken from standard input in raw mode (StartKeyboard succeeded);
// saved_modes[0].saved tells whether they are now.
volatile sig_atomic_t keyboard_wanted = 0;
// Whether the keys typed are the run's answer (SetReadingAnswer): then the quit key is a key.
volatile sig_atomic_t reading_answer = 0;
// Set when a stop gave the screen back (its end was written); cleared when it is taken again.
volatile sig_atomic_t screen_given_back = 0;
// Set when a stop found no screen drawn by the run to give back (it writes lines of text, or
// has written nothing yet); cleared when the run, continued, is in the foreground again.
volatile sig_atomic_t stopped_with_lines = 0;
// What happened to the screen since TakeScreenChange last looked.
volatile sig_atomic_t screen_resized = 0;
bool screen_written_around = false;  // by the normal flow only
volatile sig_atomic_t screen_returned = 0;

// How long the terminal may take to report its cursor at the start. Terminals answer within a
// few milliseconds; the margin is for a loaded machine, since a late answer would put the
// output on the wrong row.
constexpr int kCursorReportTimeoutMs = 500;
// How long the rest of an escape sequence may take to follow its first bytes.
constexpr int kSequenceTimeoutMs = 30;

// Bytes read from the keyboard and not yet decoded into keys.
std::string typed;

// Present once StartScreen has run (standard output is a terminal). Made there: a run
// without a screen never touches the pages of its 256 strings.
std::unique_ptr<codecs::VtScreen::Glyphs> glyphs;
std::optional<codecs::VtScreen> screen;

// What gives the screen back as it stands now (the bytes of the operations of SetScreenEnd),
// written before the terminal's modes are restored, by RestoreConsole and by the handlers.
constexpr std::size_t kMaxExitText = 128;

// The exit text: [0] and [1] in turn for the screen's end, so that the handler reads the one
// `exit_text_active` names while the other one is rewritten; [2] nothing (the screen is given
// back, or was never taken); [3] the cursor shown, once a resumed run has hidden it again and
// not yet drawn.
struct ExitText {
  // Initialised, so that the four are zeros from the program's image and no code runs at the
  // start to set them.
  char bytes[kMaxExitText]{};
  std::size_t size = 0;
};
constexpr int kNoExitText = 2;
constexpr int kShowCursorExitText = 3;
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
ExitText exit_texts[4];
std::atomic<int> exit_text_active{kNoExitText};

// write(2) of all bytes (WriteEveryByte), for the handlers too (async-signal-safe). A failing
// write loses the rest of the bytes; its failure comes back, for those who look at it.
Status WriteAll(int fd, const char* bytes, std::size_t size) {
  return WriteEveryByte([](int descriptor, const std::uint8_t* from,
                           std::size_t count) { return write(descriptor, from, count); },
                        fd, reinterpret_cast<const std::uint8_t*>(bytes), size);
}

void RestoreSavedModes() {
  for (SavedModes& saved : saved_modes) {
    if (saved.saved) {
      tcsetattr(saved.fd, TCSADRAIN, &saved.modes);
      saved.saved = 0;
    }
  }
}

void SaveModes(SavedModes& saved, int fd, const termios& modes) {
  saved.fd = fd;
  saved.modes = modes;
  saved.saved = 1;
}

// Whether this process's group may use the terminal on `fd`: it is its foreground process
// group, or the terminal is not the controlling terminal of this process (then no job control
// stands between them).
bool InForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

// The keyboard's modes for the run: no echo, no line editing, every byte as it comes, reads
// that never wait. Of the keys that send signals, the interrupt key (Ctrl-C) is a key like any
// other (the byte 3) and a break is no signal either; the suspend key (Ctrl-Z) stops the run
// and the quit key (Ctrl-\) ends it, as for any program, except that the quit key is a key
// while the run reads its answer. The keys are those the terminal had; as for any program, a
// signal from a key throws away the keys typed ahead of it, so that they do not reach the shell.
termios RawModes(const termios& modes) {
  termios raw = modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  if (reading_answer) raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Puts the keyboard in raw mode when the run wants it, does not have it yet and is in the
// foreground; the modes it had are kept for the end. False when setting them failed.
// Async-signal-safe; the normal flow calls it with the handled signals held.
bool TakeKeyboard() {
  if (!keyboard_wanted || saved_modes[0].saved || !InForeground(STDIN_FILENO)) return true;
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return false;
  const termios raw = RawModes(modes);
  SaveModes(saved_modes[0], STDIN_FILENO, modes);
  // TCSADRAIN keeps what was typed before: it is read as keys.
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) {
    saved_modes[0].saved = 0;
    return false;
  }
  return true;
}

// The terminal as it was before the run: the screen's end written, the modes restored. After
// it there is nothing left to give back. Async-signal-safe.
void GiveConsoleBack() {
  const ExitText& text = exit_texts[exit_text_active.load()];
  if (text.size > 0) {
    WriteAll(STDOUT_FILENO, text.bytes, text.size);
    screen_given_back = 1;
  }
  exit_text_active.store(kNoExitText);
  RestoreSavedModes();
}

// After a stop: the keyboard taken again and the cursor hidden again, when the run is in the
// foreground; the screen is drawn again by the console at its next output
// (TakeScreenChange). In the background nothing is touched. Async-signal-safe.
void TakeConsoleBack() {
  TakeKeyboard();
  if (stopped_with_lines && InForeground(STDOUT_FILENO)) {
    // The shell's lines stand below the run's: the console writes its line again.
    stopped_with_lines = 0;
    screen_returned = 1;
  }
  if (!screen_given_back) return;
  screen_returned = 1;
  if (!InForeground(STDOUT_FILENO)) return;
  screen_given_back = 0;
  WriteAll(STDOUT_FILENO, kHideCursor, sizeof kHideCursor - 1);
  exit_text_active.store(kShowCursorExitText);
}

// The signals that end the process: the terminal as it was, then death by the same signal. The
// handler is reset as it starts (TakeRunSignals), so the signal, raised again and let through,
// takes its default action.
void EndBySignal(int signal_number) {
  GiveConsoleBack();
  raise(signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// The signals that stop the process: the terminal given back, the stop taken by the default
// action, and on the continue (in the handler's raise) the terminal taken again.
void StopBySignal(int signal_number) {
  const int saved_errno = errno;
  GiveConsoleBack();
  if (!screen_given_back) stopped_with_lines = 1;
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction own {};
  sigaction(signal_number, &stop, &own);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  raise(signal_number);
  // Let through, the signal stops the process here; the process goes on at SIGCONT (or at
  // once, when the kernel discards the stop of an orphaned process group).
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(signal_number, &own, nullptr);
  TakeConsoleBack();
  errno = saved_errno;
}

// SIGCONT, also after a stop the handlers did not see (a run stopped in the background by
// reading the terminal's keys): the console taken again.
void ContinueAfterStop(int) {
  const int saved_errno = errno;
  TakeConsoleBack();
  errno = saved_errno;
}

void NoteResize(int) { screen_resized = 1; }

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

void TakeOverRunEndings(bool terminal) {
  // With neither standard input nor standard output a terminal, the run changes no terminal's
  // modes and hides no cursor: the handlers would have nothing to give back or take again, and
  // each signal's default action ends, stops or continues the process by that same signal. The
  // ignored signals are ignored at the start of the run (IgnoreRunSignals), terminal or not.
  if (!terminal) return;
  std::memcpy(exit_texts[kShowCursorExitText].bytes, kShowCursor, sizeof kShowCursor - 1);
  exit_texts[kShowCursorExitText].size = sizeof kShowCursor - 1;

  TakeRunSignals(
      {.end_run = EndBySignal, .stop_run = StopBySignal, .resume_run = ContinueAfterStop});
}

bool InputIsKeyboard() { return isatty(STDIN_FILENO) == 1; }

bool OutputIsScreen() { return isatty(STDOUT_FILENO) == 1; }

Status WriteOutput(std::string_view bytes) {
  Status written = WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
  // A closed standard output: there is no device to write to.
  if (!written.ok && written.failure == HostFailure::kOther && errno == EBADF) {
    written.failure = HostFailure::kNoDevice;
  }
  if (screen) ScreenWrittenAround();
  return written;
}

void ScreenWrittenAround() {
  screen_written_around = true;
  screen->ForgetCursor();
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
  HeldSignals held;
  keyboard_wanted = 1;
  if (TakeKeyboard()) return true;
  keyboard_wanted = 0;
  return false;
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
// up to `timeout_ms` for the answer. The answer is read from standard input when the keyboard
// is in raw mode on that terminal, else from the output's terminal in a short-lived quiet
// mode. Bytes typed before
// the answer arrive on standard input are appended to `typed_ahead`.
std::optional<Position> QueryCursor(int timeout_ms, std::string& typed_ahead) {
  if (saved_modes[0].saved && InputIsTheOutputsTerminal()) {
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
    const codecs::KeyDecoding decoded =
        codecs::DecodeKey(bytes, /*more_may_come=*/!waited, DecodeLocaleChar);
    switch (decoded.kind) {
      case codecs::KeyDecoding::Kind::kKey:
        typed.erase(0, decoded.length);
        return decoded.key;
      case codecs::KeyDecoding::Kind::kNoKey:
        typed.erase(0, decoded.length);
        break;
      case codecs::KeyDecoding::Kind::kNeedMore: {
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

// REQUIRES: the handled signals held.
void SetExitText(std::string_view bytes) {
  const int inactive = exit_text_active.load() == 0 ? 1 : 0;
  ExitText& text = exit_texts[inactive];
  text.size = std::min(bytes.size(), kMaxExitText);
  if (text.size > 0) std::memcpy(text.bytes, bytes.data(), text.size);
  exit_text_active.store(inactive);
}

// The glyphs of the user's locale, made at the first use: a run that shows no text on a
// terminal never touches the pages of its 256 strings.
const codecs::VtScreen::Glyphs& Glyphs() {
  if (glyphs == nullptr) {
    glyphs = std::make_unique<codecs::VtScreen::Glyphs>();
    *glyphs = LocaleGlyphs();
  }
  return *glyphs;
}

// cp866 text as lines for a terminal: BEL, TAB, LF, VT, FF and CR as those bytes, every other
// byte as its glyph.
std::string AsGlyphs(std::string_view cp866) {
  std::string out;
  for (const char byte : cp866) {
    switch (byte) {
      case '\a':
      case '\t':
      case '\n':
      case '\v':
      case '\f':
      case '\r':
        out += byte;
        break;
      default:
        out += Glyphs()[static_cast<unsigned char>(byte)];
    }
  }
  return out;
}

// A descriptor that writes to the keyboard's terminal, kept for the rest of the run: standard
// input itself when it was opened for writing (as a shell opens its terminal), else the
// terminal opened again by its name, taken only when what opened is the keyboard's terminal
// (the same device). -1 when neither can be had.
int KeyboardTerminalForWriting() {
  static int fd = -2;
  if (fd != -2) return fd;
  fd = -1;
  const int access = fcntl(STDIN_FILENO, F_GETFL);
  if (access >= 0 && (access & O_ACCMODE) != O_RDONLY) {
    fd = STDIN_FILENO;
    return fd;
  }
  struct stat keyboard {};
  const char* name = ttyname(STDIN_FILENO);
  if (name == nullptr || fstat(STDIN_FILENO, &keyboard) != 0) return fd;
  const int opened = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) return fd;
  struct stat terminal {};
  if (fstat(opened, &terminal) == 0 && S_ISCHR(terminal.st_mode) &&
      terminal.st_rdev == keyboard.st_rdev) {
    fd = opened;
  } else {
    close(opened);
  }
  return fd;
}

// Whether a terminal of this name declares that it cannot address its cursor: no name, or
// "dumb", as editors' shell buffers and many logs of build machines name theirs.
bool TerminalCannotAddress() {
  const char* name = std::getenv("TERM");
  return name == nullptr || *name == '\0' || std::strcmp(name, "dumb") == 0;
}

// The screen's size and cursor, asked of it now; not addressable when the terminal declares
// it cannot address its cursor, or the run does not have the terminal (it is in the
// background).
ScreenReport AskScreen() {
  ScreenReport report;
  if (TerminalCannotAddress() || !InForeground(STDOUT_FILENO)) {
    report.addressable = false;
    return report;
  }
  report.size = OutputTerminalSize();
  std::string typed_ahead;
  report.cursor = QueryCursor(kCursorReportTimeoutMs, typed_ahead);
  if (saved_modes[0].saved) typed += typed_ahead;
  return report;
}

}  // namespace

ScreenReport StartScreen() {
  UseUserLocale();
  screen.emplace(Glyphs());
  HeldSignals held;
  const ScreenReport report = AskScreen();
  if (report.addressable) TakeResizeSignal(NoteResize);
  return report;
}

ScreenChange TakeScreenChange() {
  HeldSignals held;
  ScreenChange change;
  if (screen_returned) {
    change.kind = ScreenChange::Kind::kReturned;
  } else if (screen_resized || screen_written_around) {
    change.kind = ScreenChange::Kind::kMoved;
  } else {
    return change;
  }
  screen_returned = 0;
  screen_resized = 0;
  screen_written_around = false;
  screen->ForgetCursor();
  change.report = AskScreen();
  return change;
}

void DrawScreen(std::span<const ScreenOperation> operations) {
  std::string out;
  for (const ScreenOperation& operation : operations) screen->Encode(operation, out);
  // Held, so that a stop or an end never comes between the bytes of one sequence.
  HeldSignals held;
  WriteAll(STDOUT_FILENO, out.data(), out.size());
}

void SetScreenEnd(std::span<const ScreenOperation> operations) {
  const std::string end = screen->EncodeEnd(operations);
  HeldSignals held;
  // A screen given back by a stop and not yet drawn again has nothing of the run's to end; one
  // the console no longer draws on (it went over to lines of text) is not taken back either.
  if (screen_given_back) {
    if (operations.empty()) screen_given_back = 0;
    return;
  }
  SetExitText(end);
}

Status WriteScreenText(std::string_view cp866) {
  const std::string out = AsGlyphs(cp866);
  return WriteAll(STDOUT_FILENO, out.data(), out.size());
}

std::optional<ByteString> PollKeyboard() {
  {
    HeldSignals held;
    TakeKeyboard();
  }
  if (typed.empty() && !ReadKeyboard(typed) && typed.empty()) return std::nullopt;
  return NextTypedKey();
}

void WaitForKeyboard() {
  {
    HeldSignals held;
    TakeKeyboard();
  }
  if (!typed.empty()) return;
  if (!saved_modes[0].saved) {
    // In the background: a read of the terminal stops the run until it is in the foreground,
    // as it does any program that reads it; the continue takes the keyboard, and the wait goes
    // on there.
    ReadKeyboard(typed);
    HeldSignals held;
    TakeKeyboard();
    if (!typed.empty() || !saved_modes[0].saved) return;
  }
  // The wait ends on a key, and also when the screen changed, so that the console can catch
  // up with it while it waits (the signals come through only inside ppoll: none is missed).
  sigset_t changes;
  sigemptyset(&changes);
  sigaddset(&changes, SIGWINCH);
  sigaddset(&changes, SIGCONT);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &changes, &before);
  while (!screen_resized && !screen_returned) {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    const int ready = ppoll(&waiting, 1, nullptr, &before);
    if (ready >= 0 || errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void SetReadingAnswer(bool reading) {
  HeldSignals held;
  if ((reading_answer != 0) == reading) return;
  reading_answer = reading ? 1 : 0;
  // A keyboard the run does not have now gets the modes when it is taken (TakeKeyboard).
  if (!saved_modes[0].saved) return;
  const termios raw = RawModes(saved_modes[0].modes);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

bool ShowOnKeyboardTerminal(std::string_view cp866) {
  if (!keyboard_wanted || (OutputIsScreen() && InputIsTheOutputsTerminal())) return false;
  const int fd = KeyboardTerminalForWriting();
  if (fd < 0) return false;
  const std::string out = AsGlyphs(cp866);
  WriteAll(fd, out.data(), out.size());
  return true;
}

void DiscardTypeAhead() {
  // The type-ahead of a terminal the run does not have belongs to the program that has it.
  if (saved_modes[0].saved) tcflush(STDIN_FILENO, TCIFLUSH);
  typed.clear();
}

void Sleep(int ms) {
  timespec delay{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

void RestoreConsole() {
  HeldSignals held;
  GiveConsoleBack();
  screen_given_back = 0;
}

}  // namespace io::host
