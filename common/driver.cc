#include "common/driver.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/banner.h"
#include "common/command_line.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/files.h"
#include "io/program.h"

namespace common {
namespace {

constexpr std::int32_t kChunkSize = 1024;

io::ByteString Text(std::string_view text) { return io::ByteString(text); }

// A label followed by a name as the echo lines show it: in cp866, with a to z upper-cased, and
// each control byte (0 to 31) as '?', as a character cp866 lacks is, so that no name can move,
// clear or retitle the screen or terminal the lines reach, in any output mode.
io::ByteString EchoLine(std::string_view label, const io::ByteString& name) {
  io::ByteString line = Text(label);
  io::ByteString shown = io::TypedTextToCp866(name);
  for (std::uint8_t& byte : shown.bytes()) {
    byte = byte < 0x20 ? std::uint8_t{'?'} : io::UpperCaseAscii(byte);
  }
  line.Append(shown.bytes());
  return line;
}

// The answer to the replace prompt, "Y" or "N". Keys typed before the prompt are thrown away;
// every key other than y, Y, n, N (and 0x98, which upper-cases to "Y") is dropped silently.
// With redirected input the discard reads standard input to its end, which ends the run.
io::ByteString AwaitAnswer() {
  while (!io::PollKey().empty()) {
  }
  const io::ByteString yes = Text("Y");
  const io::ByteString no = Text("N");
  for (;;) {
    const io::ByteString key = io::PollKey();
    if (key.empty()) {
      io::WaitForKey();
      continue;
    }
    io::ByteString answer = io::UpperCase(key);
    if (answer == yes || answer == no) return answer;
  }
}

// The replace prompt and its answer. True when the answer is Y.
bool AskToReplace() {
  io::WriteText(Text("Output file exist! Replace? [Y/N] "));
  const io::ByteString answer = AwaitAnswer();
  io::WriteLine(answer);
  io::WriteLine({});
  return answer == Text("Y");
}

// The first failure's two lines: the step that failed and the report line of its code.
void ReportFailure(std::string_view step_line) {
  io::WriteLine(Text(step_line));
  io::WriteLine(io::ReportLine(io::CurrentErrorCode()));
}

// The copy from the open input to the open output. Returns true when a failure was reported.
bool CopyChunks(io::ContinueOnError& step, io::FileNumber input, io::FileNumber output,
                Recoder recode) {
  std::int32_t chunk_size = kChunkSize;
  // A step that failed gives no value; the copy goes on with 0, false and 1 in their place.
  const std::int64_t input_size = step([&] { return io::FileLength(input); }).value_or(0);
  for (;;) {
    const bool at_end = step([&] { return io::AtEndOfFile(input); }).value_or(false);
    // The length and the end test have no report of their own: a failure there is reported
    // with the read, so that a failed test never ends in "Success!".
    if (at_end && io::CurrentErrorCode() == 0) return false;

    const std::int64_t position = step([&] { return io::FilePosition(input); }).value_or(1);
    const std::int64_t bytes_left = input_size - position + 1;
    // A length that no longer holds (the input grew after it was taken, or a file that reports
    // none of its own, such as those under /proc) leaves bytes left at 0 or below; the chunk
    // size then stays as it is and the loop reads on to the input's end instead of going
    // round on empty chunks.
    if (bytes_left > 0 && bytes_left < chunk_size) {
      chunk_size = static_cast<std::int32_t>(bytes_left);
    }

    // A read that meets the end (a 0x1A inside the chunk, or the short last chunk of an input
    // with no length) gives the bytes before it; the next end test then ends the copy.
    // The chunk is handed out where it lies in the input's buffer, recoded there and printed
    // from there. Where more whole chunks of this size lie ready in the buffer, before its next
    // 0x1A and within the bytes left, they come in the same turn: each would have gone round
    // this loop with the same outcome (the end test false, the chunk size kept, nothing that
    // can fail before its print), and the output gets the same bytes in the same order. One
    // turn per bufferful instead of one per chunk takes the driver's own work out of a long
    // copy (the figures: bench/measurements-2026-12-21.md).
    const std::int64_t most =
        bytes_left > 0 ? bytes_left / chunk_size : std::numeric_limits<std::int64_t>::max();
    std::span<std::uint8_t> buffer;
    step([&] { buffer = io::ReadChunks(chunk_size, most, input); });
    if (io::CurrentErrorCode() != 0) {
      ReportFailure("Can't read from input file!");
      return true;
    }
    step([&] { recode(buffer); });
    step([&] { io::PrintToFile(output, buffer); });
    if (io::CurrentErrorCode() != 0) {
      ReportFailure("Can't write to output file!");
      return true;
    }
  }
}

}  // namespace

int RunConverter(const Program& program) {
  const Request request = RequestOf(io::CommandTail());
  if (request == Request::kVersion) {
    WriteVersion(program.name);
    return io::kStatusConverted;
  }
  WriteBanner(program.title_word);
  const io::ProcedureMark here;
  const std::optional<FileNames> names = SplitCommandTail(io::CommandTail());
  if (!names) {
    io::WriteLine(io::ByteString("Usage: " + io::UsageName(program.name) + " InFile OutFile"));
    for (const std::string_view line : program.usage_lines) io::WriteLine(Text(line));
    return request == Request::kHelp ? io::kStatusConverted : io::kStatusNotConverted;
  }
  return ConvertFile(names->input, names->output, program.recode);
}

io::ExitStatus ConvertFile(io::ByteString input_name, io::ByteString output_name, Recoder recode) {
  const io::ProcedureMark here;
  io::WriteLine(EchoLine("InFile:  ", input_name));
  io::WriteLine(EchoLine("OutFile: ", output_name));
  io::WriteLine({});

  // The question goes by the name as it is now; the open of the output holds to the answer
  // whatever the name leads to by then.
  const bool replace = FileExists(output_name);
  if (replace && !AskToReplace()) return io::kStatusNotConverted;

  io::ContinueOnError step;
  io::FileNumber input = 0;
  io::FileNumber output = 0;
  io::ExitStatus status = io::kStatusFailureReported;
  input = io::FreeFileNumber();
  step([&] { io::OpenFile(input_name, input, io::kDefaultRecordLength, io::FileMode::kInput); });
  if (io::CurrentErrorCode() != 0) {
    ReportFailure("Can't open input file!");
  } else {
    output = io::FreeFileNumber();
    // Without the question only a new file is made. A file that has appeared under the name
    // since gets the question now: nothing has been written since the echo lines, so it reads
    // as it would have before the input was opened.
    bool opened = false;
    if (!replace) {
      step([&] { opened = io::OpenNewFile(output_name, output, io::kDefaultRecordLength); });
    }
    if (!opened && io::CurrentErrorCode() == 0) {
      if (!replace && !AskToReplace()) {
        step([&] { io::CloseFile(input); });
        return io::kStatusNotConverted;
      }
      // After Y: the file there is opened, or made again if it has gone meanwhile.
      step([&] {
        io::OpenFile(output_name, output, io::kDefaultRecordLength, io::FileMode::kOutput);
      });
    }
    if (io::CurrentErrorCode() != 0) {
      ReportFailure("Can't open output file!");
    } else if (!CopyChunks(step, input, output, recode)) {
      // The output's last bytes reach the file only at its close: "Success!" waits for it.
      step([&] { io::CloseFile(output); });
      if (io::CurrentErrorCode() != 0) {
        ReportFailure("Can't write to output file!");
      } else {
        io::WriteLine(Text("Success!"));
        status = io::kStatusConverted;
      }
    }
  }

  // Closing a number with no file open does nothing, so an output closed above, or closed by
  // the file layer after a short write, is not closed twice. Failures here are not reported.
  if (input != 0) step([&] { io::CloseFile(input); });
  if (output != 0) step([&] { io::CloseFile(output); });
  io::WriteLine({});
  return status;
}

// A name that is not there is the usual case (a new output): its code is given back rather
// than failed with: the first failure of a run pays for the start of the unwinder, a cost a
// short run notices (bench/measurements-2026-12-21.md).
bool FileExists(io::ByteString name) {
  return io::WithLocalFailureHandler([&] { return io::ProbeFileCode(name) == 0; },
                                     [] { return false; });
}

}  // namespace common
