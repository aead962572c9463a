#ifndef IO_CONSOLE_DEVICES_H_
#define IO_CONSOLE_DEVICES_H_

#include "io/byte_string.h"
#include "io/host/files_host.h"

namespace io {

// The few console operations that the file layer's devices use (KYBD:, SCRN:, CONS:, and an
// output file that is the run's own terminal), and the prompt's keys. Part of the console's
// public face (io/console.h includes it, so its namespace is io), defined in io/console.cc;
// ConsoleInit has set the modes they work in.

// The console writer without the line-fit rule, for the SCRN device: each byte handled as
// WriteText handles it, on lines of at most 80 columns (on a wider screen a character past
// column 80 goes to the next row). Returns the failure of a write to redirected output (or to a
// screen of lines of text), which the device reports: its bytes did not arrive. A drawing on a
// screen is not looked at.
host::Status WriteScreenBytes(const ByteString& bytes);

// The bytes unchanged to standard output, after all console output written before, for the
// CONS device. Returns the failure of the write (host::WriteOutput).
host::Status WriteConsoleBytes(const ByteString& bytes);

// Bytes written to the screen around the console (an output file that is the run's own
// terminal): the console's next output goes on at the screen's real cursor, on a row of its
// own.
void ScreenWrittenAround();

// The next key without waiting: empty when none is waiting, one byte for an ordinary key, two
// (0 and the PC scan code) for an extended key. With redirected input: the next byte of
// standard input; at its end (or on a read error) throws EndOfRedirectedInput. A keyboard whose
// terminal has gone (hung up, closed) ends the same way, since no key can come any more.
ByteString PollKey();

// Waits, without using the processor, until PollKey may have a key. Returns at once with
// redirected input.
void WaitForKey();

// Thrown by PollKey at the end of redirected input; RunProgram takes it as a normal end of a
// run that converted nothing (kStatusNotConverted, io/program.h).
struct EndOfRedirectedInput final {};

}  // namespace io

#endif  // IO_CONSOLE_DEVICES_H_
