#ifndef IO_HOST_POSIX_SIGNALS_POSIX_H_
#define IO_HOST_POSIX_SIGNALS_POSIX_H_

#include <signal.h>

// What a run on POSIX does with each signal that can come to it from outside: one table
// (kSignals, signals_posix.cc) for the whole run. A signal is ignored, ends the run with the
// terminal given back, stops the run with the terminal given back (taken again when the run
// goes on), takes the terminal again when the run goes on, or tells that the screen was
// resized. A signal that whoever started the run ignores stays ignored (as nohup does with
// SIGHUP); the faults of the program's own instructions (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP) are in no row and keep their default action, so that a crash is reported where it
// happened.
namespace io::host {

// What the console does on the table's signals: it owns the terminal they give back and take
// again (console_posix.cc). Each is async-signal-safe.
struct SignalHandlers {
  // Gives the terminal back, then lets the signal end the process by its default action.
  void (*end_run)(int signal_number);
  // Gives the terminal back, lets the signal stop the process, and takes the terminal again
  // when the process goes on.
  void (*stop_run)(int signal_number);
  // The run goes on (SIGCONT): takes the terminal again.
  void (*resume_run)(int signal_number);
};

// Ignores the table's ignored signals, for the whole run. Called at its start (StartRun).
void IgnoreRunSignals();

// Installs `handlers` for the table's signals that end, stop and resume the run (every
// real-time signal ends it too), each with all the handled signals blocked while it runs.
// Called only for a run that takes a terminal (TakeOverRunEndings).
void TakeRunSignals(const SignalHandlers& handlers);

// Installs `on_resize` for the table's signal of a resized screen.
void TakeResizeSignal(void (*on_resize)(int signal_number));

// Every signal that the handlers take: blocked while one of them runs, and by the normal flow
// while it changes what they use. Empty until TakeRunSignals.
const sigset_t& HandledSignals();

}  // namespace io::host

#endif  // IO_HOST_POSIX_SIGNALS_POSIX_H_
