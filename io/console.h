#ifndef IO_CONSOLE_H_
#define IO_CONSOLE_H_

#include "io/byte_string.h"

namespace io {

// The programs' only channel to the user. Its world is cp866: fixed texts are cp866 bytes, and
// so is everything written and every key read.
//
// Output mode is fixed at ConsoleInit: screen when standard output is a terminal, redirected
// otherwise; input mode likewise from standard input (keyboard or redirected).
//
// Screen mode keeps its own screen of the terminal's size (80 by 25 when it tells none): text
// goes into a window above the bottom row, which is never written; light grey on black, the
// cursor hidden from the first character on, each byte shown as its cp866 glyph. After the
// screen was resized (any number of times), written to around the console, or given to the
// user during a stop and taken again, the next output goes on at the screen's real cursor in
// its new size. A screen that cannot place text at a row and column (one that declares it
// cannot address its cursor, or a run in the background) gets lines of text by the rules of
// redirected output, each byte shown as its glyph; after a stop its line in progress is
// written again on a line of its own.
// The screen device (WriteScreenBytes) has lines of at most 80 columns.
// Redirected output leaves every line end as CR LF and every other byte unchanged. Every
// call's output has reached standard output when the call returns.

// Starts the console layer once, before anything is written: modes, screen size and cursor
// (asked of the screen), the keyboard taking keys as they are typed. Ctrl-C is harmless for
// the whole run (it is the key 3); a request from outside to end the run (on POSIX every
// signal that ends a process and can be caught) ends it with the console restored, and one to
// stop it gives the console back until the run goes on. Writes nothing visible, and cannot
// fail.
void ConsoleInit();

// Ends the console layer on every way out of a run after ConsoleInit; a second call does
// nothing. With `after_unguarded_failure`, and when neither standard input nor standard output
// is redirected, first shows the exit pause ("Press any key to return to system" and one key).
// Restores the terminal (modes, scroll region, attributes, a visible cursor) and leaves the
// cursor at the layer's cursor, so that what follows continues below the output.
void ConsoleExit(bool after_unguarded_failure = false);

// Applies the line-fit rule (a line end first when the column is past 1 and the text does not
// fit in the rest of the line), then writes the bytes of `text` with no line end.
void WriteText(const ByteString& text);

// WriteText(text) and then a line end.
void WriteLine(const ByteString& text);

// The console writer without the line-fit rule, for the SCRN device: each byte handled as
// WriteText handles it, on lines of at most 80 columns (on a wider screen a character past
// column 80 goes to the next row).
void WriteScreenBytes(const ByteString& bytes);

// The bytes unchanged to standard output, after all console output written before, for the
// CONS device.
void WriteConsoleBytes(const ByteString& bytes);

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

// A copy of `text` with a to z upper-cased and the bytes of kUpperCasePairs
// (io/console/upper_case.h) replaced by their upper bytes.
ByteString UpperCase(const ByteString& text);

// Text as the user typed it to the system, such as a file name on the command line, as cp866
// bytes for the console: ASCII bytes stay as they are; a character cp866 lacks, or a byte that
// does not decode, becomes '?'. (On POSIX the text is in the charset of the user's locale.)
ByteString TypedTextToCp866(const ByteString& text);

}  // namespace io

#endif  // IO_CONSOLE_H_
