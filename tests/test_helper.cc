/*
 * Builds the values that tests compare real runs against: console text, recoded bytes, folder
 * listings and screen rows, along with the command words to start a run. The text builders rest on
 * one joiner that ends lines with CR LF, and the banner opens the text expected of a failed run.
 * Recoding looks bytes up in two constant tables. The functions keep no state between calls, so
 * tests may call them in any order.
 */
#include "tests/test_helper.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <sstream>

namespace e2e {
namespace {

// The two byte maps of the recoding, entry k on the row of its first index, sixteen to a row,
// copied from the published grids by hand; nothing here is taken from the programs' own tables.
// clang-format off
constexpr std::array<std::uint8_t, 256> kCp866ToWin1251Reference = {{
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14, 164,  // 0
     16,  17,  18,  19, 182, 167,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  // 16
     32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  // 32
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  // 48
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  // 64
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  // 80
     96,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 96
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,  // 112
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,  // 128
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,  // 144
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,  // 160
     45,  45,  45, 166,  43, 166, 166, 172, 172, 166, 166, 172,  45,  45,  45, 172,  // 176
     76,  43,  84,  43,  45,  43, 166, 166,  76, 227, 166,  84, 166,  61,  43, 166,  // 192
    166,  84,  84,  76,  76,  45, 227,  43,  43,  45,  45,  45,  45, 166, 166,  45,  // 208
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,  // 224
    168, 184, 170, 186, 175, 191, 161, 162, 176, 149, 183, 118, 185, 164, 166, 160,  // 240
}};
// Not the inverse of the map above, so a round trip may change a byte: entry 15 there is 164, and
// entry 164 here is 253. Expect ToCp866(ToWin1251(text)) from a round trip, not the text itself.
constexpr std::array<std::uint8_t, 256> kWin1251ToCp866Reference = {{
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,  15,  // 0
     16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  // 16
     32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  // 32
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  // 48
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  // 64
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  // 80
     96,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,  // 96
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,  // 112
     95,  95,  39,  95,  34,  58, 197, 216,  95,  37,  95,  60,  95,  95,  95,  95,  // 128
     95,  39,  39,  34,  34,   7,  45,  45,  95,  84,  95,  62,  95,  95,  95,  95,  // 144
    255, 246, 247,  95, 253,  95, 179,  21, 240,  99, 242,  60, 191,  45,  82, 244,  // 160
    248,  43,  95,  95,  95, 231,  20, 250, 241, 252, 243,  62,  95,  95,  95, 245,  // 176
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,  // 192
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,  // 208
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,  // 224
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,  // 240
}};
// clang-format on

std::string Mapped(std::string_view bytes, const std::array<std::uint8_t, 256>& map) {
  std::string mapped(bytes);
  // The cast to an unsigned byte comes before the lookup because char may be signed: 0x80 could
  // otherwise index at -128 instead of 128. 0x1A is mapped like other bytes and does not stop the
  // loop, so a caller cuts the text there first.
  for (char& byte : mapped) byte = static_cast<char>(map[static_cast<std::uint8_t>(byte)]);
  return mapped;
}

}  // namespace

std::string FenwoldPath() { return FENWOLD_PATH; }
std::string MarrishPath() { return MARRISH_PATH; }

// With exec no shell stays between the terminal and the program, so the exit status seen is the
// program's own. The result is plain sh text, and a test may append a redirection such as " >> y".
std::string Exec(const std::vector<std::string>& argv) {
  return "exec " + test_support::ShellWords(argv);
}

std::vector<std::string> BuiltCommand(Program program, const std::vector<std::string>& args) {
  std::vector<std::string> command = {program == Program::kFenwold ? FenwoldPath() : MarrishPath()};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Names are relative to the folder, so the listings of two different temporary folders compare
// equal when their contents do.
std::vector<std::pair<std::string, std::string>> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(entry.path(), dir).string();
    if (entry.is_directory()) {
      files.emplace_back(name + "/", "");
    } else {
      files.emplace_back(name, ReadFile(entry.path()));
    }
  }
  // Directory iteration has no specified order; without the sort, equal folders could compare
  // unequal.
  std::sort(files.begin(), files.end());
  return files;
}

// "Разработка Korvida: перекодировка текстов из cp866 в windows-1251 и обратно."
const std::string kAuthorshipUtf8 =
    "\xD0\xA0\xD0\xB0\xD0\xB7\xD1\x80\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x82\xD0\xBA\xD0\xB0 Korvida: "
    "\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB5\xD0\xBA\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x80\xD0\xBE\xD0\xB2"
    "\xD0\xBA\xD0\xB0 \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82\xD0\xBE\xD0\xB2 \xD0\xB8\xD0\xB7"
    " cp866 \xD0\xB2 windows-1251 \xD0\xB8 \xD0\xBE\xD0\xB1\xD1\x80\xD0\xB0\xD1\x82\xD0\xBD"
    "\xD0\xBE.";
// Nothing derives this from the UTF-8 spelling above, so a change of wording must be made in both.
// It is initialised at run time: a namespace-scope constant in another source file must not call
// Banner, which might run first.
const std::string kAuthorshipCp866 =
    "\x90\xA0\xA7\xE0\xA0\xA1\xAE\xE2\xAA\xA0 Korvida: "
    "\xAF\xA5\xE0\xA5\xAA\xAE\xA4\xA8\xE0\xAE\xA2\xAA\xA0 \xE2\xA5\xAA\xE1\xE2\xAE\xA2 \xA8\xA7"
    " cp866 \xA2 windows-1251 \xA8 \xAE\xA1\xE0\xA0\xE2\xAD\xAE.";

// An empty item makes a blank line: {"a", ""} gives "a\r\n\r\n". Text that stays on its line, such
// as the replace prompt, has to be appended outside this call.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string Banner(std::string_view title_word) {
  return Lines({"Korvida - " + std::string(title_word) + " 1.00", kAuthorshipCp866, ""});
}

// Fits only runs that never reached the replace question, since no prompt is included. The names
// go in unchanged, so the caller passes them already in upper case where the program echoes them
// so.
std::string FailedRun(std::string_view input, std::string_view output, std::string_view step,
                      std::string_view report) {
  return Banner("Lintaro") + Lines({"InFile:  " + std::string(input),
                                    "OutFile: " + std::string(output), "", step, report, ""});
}

std::string FenwoldUsage(std::string_view shown_name) {
  return Lines({"Usage: " + std::string(shown_name) + " InFile OutFile", "",
                "  InFile  - file in cp866 encoding.",
                "  OutFile - file in windows-1251 encoding to be written.", ""});
}

std::string MarrishUsage(std::string_view shown_name) {
  return Lines({"Usage: " + std::string(shown_name) + " InFile OutFile", "",
                "  InFile  - file in windows-1251 encoding.",
                "  OutFile - file in cp866 encoding to be written.", ""});
}

bool AnswerOnScreen(Terminal& terminal, const std::string& key) {
  // The prompt itself contains Y and N, so the search needs the prompt together with the answer
  // after it. Any key other than a lowercase "y" waits for N.
  const std::string answered = std::string("Replace? [Y/N] ") + (key == "y" ? "Y" : "N");
  return terminal.KeysUntil({key},
                            [&] { return terminal.Screen().find(answered) != std::string::npos; });
}

// Sizes below 255 cover only part of the values.
std::string SampleBytes(std::size_t size) {
  // Every byte value but 0x1A once, shuffled, then more of the same mix.
  std::vector<char> values;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != 0x1A) values.push_back(static_cast<char>(byte));
  }
  // The seed makes runs repeatable, but std::shuffle may order differently in another standard
  // library. Expected output should therefore be computed from the returned bytes, not written as
  // literals.
  std::mt19937 random(1251);
  std::string bytes;
  // Whole rounds of 255 bytes are added, then the excess is cut: 70000 takes 275 rounds, 70125
  // bytes, and loses 125.
  while (bytes.size() < size) {
    std::shuffle(values.begin(), values.end(), random);
    bytes.append(values.begin(), values.end());
  }
  bytes.resize(size);
  return bytes;
}

std::string ToWin1251(std::string_view bytes) { return Mapped(bytes, kCp866ToWin1251Reference); }
std::string ToCp866(std::string_view bytes) { return Mapped(bytes, kWin1251ToCp866Reference); }

std::vector<std::string> RowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) {
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased. The empty row is still kept, which keeps indexes such as rows[6] equal to screen
    // positions.
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

}  // namespace e2e
