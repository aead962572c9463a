#ifndef IO_CONSOLE_H_
#define IO_CONSOLE_H_

#include "io/byte_string.h"
#include "io/console/devices.h"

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
//
// The keys and the operations of the console's devices (io/console/devices.h) are part of
// this interface; console.cc defines them with the rest.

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

// A copy of `text` with a to z upper-cased and the bytes of kUpperCasePairs
// (io/console/upper_case.h) replaced by their upper bytes.
ByteString UpperCase(const ByteString& text);

// Text as the user typed it to the system, such as a file name on the command line, as cp866
// bytes for the console: ASCII bytes stay as they are; a character cp866 lacks, or a byte that
// does not decode, becomes '?'. (On POSIX the text is in the charset of the user's locale.)
ByteString TypedTextToCp866(const ByteString& text);

}  // namespace io

#endif  // IO_CONSOLE_H_
