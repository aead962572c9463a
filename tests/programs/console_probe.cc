// A driver of the console layer for the tests: runs its arguments as steps, in order, through
// the layer as the programs use it, and ends the run as the programs do.
//
//   line:T  text:T  screen:T  cons:T   WriteLine, WriteText, WriteScreenBytes, WriteConsoleBytes
//                                       of T, in which the escapes \xNN, \a, \t, \n, \v, \f,
//                                       \r and \\ stand for bytes
//   locale:T                            WriteLine of TypedTextToCp866(T), T as given
//   keys:N                              takes N keys, waiting between empty polls, and writes
//                                       each as a line "key" and its bytes in hex
//   answer                              the replace prompt's loop: keys until Y or N
//                                       (upper-cased), each key written as above, then "answer"
//   poll                                one PollKey: "key ..." or "none"
//   fill:N                              N lines "row 1" to "row N"
//   cpu                                 the processor time used so far, "cpu <ms>"
//   fail                                ends as after an unguarded failure (the exit pause)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "io/console.h"
#include "io/host/process_host.h"

namespace {

io::ByteString Unescape(std::string_view text) {
  io::ByteString bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes.Append(static_cast<std::uint8_t>(text[i]));
      continue;
    }
    const char code = text[++i];
    if (code == 'x' && i + 2 < text.size()) {
      bytes.Append(
          static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else if (code == 'r') {
      bytes.Append(std::uint8_t{'\r'});
    } else if (code == 'n') {
      bytes.Append(std::uint8_t{'\n'});
    } else if (code == 't') {
      bytes.Append(std::uint8_t{'\t'});
    } else if (code == 'a') {
      bytes.Append(std::uint8_t{'\a'});
    } else if (code == 'v') {
      bytes.Append(std::uint8_t{'\v'});
    } else if (code == 'f') {
      bytes.Append(std::uint8_t{'\f'});
    } else {
      bytes.Append(static_cast<std::uint8_t>(code));
    }
  }
  return bytes;
}

void WriteKey(const io::ByteString& key) {
  std::string line = "key";
  for (const std::uint8_t byte : key.bytes()) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", byte);
    line += hex;
  }
  io::WriteLine(io::ByteString(line));
}

io::ByteString NextKey() {
  for (;;) {
    io::ByteString key = io::PollKey();
    if (!key.empty()) return key;
    io::WaitForKey();
  }
}

void RunStep(std::string_view step) {
  const std::size_t colon = step.find(':');
  const std::string_view name = step.substr(0, colon);
  const std::string_view value = colon == std::string_view::npos ? "" : step.substr(colon + 1);
  if (name == "line") {
    io::WriteLine(Unescape(value));
  } else if (name == "text") {
    io::WriteText(Unescape(value));
  } else if (name == "screen") {
    io::WriteScreenBytes(Unescape(value));
  } else if (name == "cons") {
    io::WriteConsoleBytes(Unescape(value));
  } else if (name == "locale") {
    io::WriteLine(io::TypedTextToCp866(io::ByteString(value)));
  } else if (name == "keys") {
    for (int count = std::stoi(std::string(value)); count > 0; --count) WriteKey(NextKey());
  } else if (name == "answer") {
    for (;;) {
      const io::ByteString key = NextKey();
      WriteKey(key);
      const io::ByteString upper = io::UpperCase(key);
      if (upper == io::ByteString("Y") || upper == io::ByteString("N")) break;
    }
    io::WriteLine(io::ByteString("answer"));
  } else if (name == "poll") {
    const io::ByteString key = io::PollKey();
    if (key.empty()) {
      io::WriteLine(io::ByteString("none"));
    } else {
      WriteKey(key);
    }
  } else if (name == "fill") {
    for (int row = 1, rows = std::stoi(std::string(value)); row <= rows; ++row) {
      io::WriteLine(io::ByteString("row " + std::to_string(row)));
    }
  } else if (name == "cpu") {
    const long ms = static_cast<long>(std::clock() / (CLOCKS_PER_SEC / 1000));
    io::WriteLine(io::ByteString("cpu " + std::to_string(ms)));
  } else if (name == "fail") {
    io::WriteLine(io::ByteString("failed"));
    io::ConsoleExit(/*after_unguarded_failure=*/true);
    std::exit(255);
  } else {
    std::fprintf(stderr, "console_probe: unknown step %.*s\n", static_cast<int>(step.size()),
                 step.data());
    io::ConsoleExit();
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  io::host::StartRun(argc, argv);
  io::ConsoleInit();
  try {
    for (int i = 1; i < argc; ++i) RunStep(argv[i]);
  } catch (const io::EndOfRedirectedInput&) {
    // The end of redirected input ends the run normally, with nothing written.
  }
  io::ConsoleExit();
  return 0;
}
