#include "io/host/posix/signals_posix.h"

#include <cstdint>

namespace io::host {
namespace {

enum class Disposition : std::uint8_t {
  kIgnored,
  kEndsRun,
  kStopsRun,
  kResumesRun,
  kResizesScreen,
};

struct SignalRow {
  int number;
  Disposition disposition;
};

// Every signal the run takes over, and what it does with it; the real-time signals (SIGRTMIN
// to SIGRTMAX, no constants) end the run as well.
constexpr SignalRow kSignals[] = {
    // A write that nothing reads (SIGPIPE) or that passes the file size limit (SIGXFSZ,
    // ulimit -f) fails with EPIPE or EFBIG instead of ending the run, and the failure is
    // reported. Ctrl-C is a key like any other (the key 3): as a signal it does nothing.
    {SIGPIPE, Disposition::kIgnored},
    {SIGXFSZ, Disposition::kIgnored},
    {SIGINT, Disposition::kIgnored},
    // The signals whose default action ends the process and that come from outside it: the
    // process then ends by the same signal, so that the caller sees the real cause; the
    // core-dumping ones among them still dump core.
    {SIGHUP, Disposition::kEndsRun},
    {SIGTERM, Disposition::kEndsRun},
    {SIGQUIT, Disposition::kEndsRun},
    {SIGUSR1, Disposition::kEndsRun},
    {SIGUSR2, Disposition::kEndsRun},
    {SIGALRM, Disposition::kEndsRun},
    {SIGVTALRM, Disposition::kEndsRun},
    {SIGPROF, Disposition::kEndsRun},
    {SIGXCPU, Disposition::kEndsRun},
    {SIGSYS, Disposition::kEndsRun},
    {SIGABRT, Disposition::kEndsRun},
#ifdef __linux__
    // SIGIO is SIGPOLL; on Linux all three end the process.
    {SIGIO, Disposition::kEndsRun},
    {SIGPWR, Disposition::kEndsRun},
    {SIGSTKFLT, Disposition::kEndsRun},
#endif
    {SIGTSTP, Disposition::kStopsRun},
    {SIGTTIN, Disposition::kStopsRun},
    {SIGTTOU, Disposition::kStopsRun},
    {SIGCONT, Disposition::kResumesRun},
    {SIGWINCH, Disposition::kResizesScreen},
};

sigset_t handled_signals;

// Installs `handler` for `signal_number`, unless whoever started the run ignores that signal:
// the user asked for the run to go on without it.
void TakeSignal(int signal_number, void (*handler)(int), int flags) {
  struct sigaction inherited {};
  if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handled_signals;
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void IgnoreRunSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const SignalRow& row : kSignals) {
    if (row.disposition == Disposition::kIgnored) sigaction(row.number, &ignore, nullptr);
  }
}

void TakeRunSignals(const SignalHandlers& handlers) {
  sigemptyset(&handled_signals);
  for (const SignalRow& row : kSignals) {
    if (row.disposition != Disposition::kIgnored) sigaddset(&handled_signals, row.number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&handled_signals, signal_number);
  }

  // The handler of an ending signal is reset as it starts, so that the signal, raised again
  // and let through, takes its default action.
  const int end_flags = static_cast<int>(SA_RESETHAND);
  for (const SignalRow& row : kSignals) {
    switch (row.disposition) {
      case Disposition::kEndsRun:
        TakeSignal(row.number, handlers.end_run, end_flags);
        break;
      case Disposition::kStopsRun:
        TakeSignal(row.number, handlers.stop_run, SA_RESTART);
        break;
      case Disposition::kResumesRun:
        TakeSignal(row.number, handlers.resume_run, SA_RESTART);
        break;
      case Disposition::kIgnored:
      case Disposition::kResizesScreen:
        break;
    }
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    TakeSignal(signal_number, handlers.end_run, end_flags);
  }
}

void TakeResizeSignal(void (*on_resize)(int)) {
  for (const SignalRow& row : kSignals) {
    if (row.disposition == Disposition::kResizesScreen) {
      TakeSignal(row.number, on_resize, SA_RESTART);
    }
  }
}

const sigset_t& HandledSignals() { return handled_signals; }

}  // namespace io::host
