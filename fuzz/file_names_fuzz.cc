// Names as the file layer takes them: the device names, the name checks and the probe of an
// existing file, held against a plain model. A name is a device name when its fifth byte is ':'
// and its first four, a to z taken as A to Z, are KYBD, SCRN, CONS, COM1, COM2, LPT1, LPT2,
// LPT3 or PIPE; any other name holding a byte below 0x20, '*' or '?' (past a leading `\\?\`,
// whose '?' is no wildcard) fails with 64; an empty name with 52. Any other name is the host's,
// probed where the fuzz run stands: a small folder of its own holding a file, a folder, a FIFO
// and links that lead nowhere or to themselves.
//
// Opening is tried only where the model says the host is not asked (devices and refused
// names), so that no file is made or opened by a random name.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "io/byte_string.h"
#include "io/errors.h"
#include "io/errors_test_helper.h"
#include "io/files.h"
#include "test_support/files.h"

namespace {

enum class Device { kKeyboard, kScreen, kConsole, kRemoved };

std::optional<Device> DeviceOf(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  std::string letters(name.substr(0, 4));
  for (char& c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (letters == "KYBD") return Device::kKeyboard;
  if (letters == "SCRN") return Device::kScreen;
  if (letters == "CONS") return Device::kConsole;
  for (const std::string_view removed : {"COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"}) {
    if (letters == removed) return Device::kRemoved;
  }
  return std::nullopt;
}

// A name that starts with the prefix the system takes as it is (`\\?\`) is checked past it.
bool RefusedName(std::string_view name) {
  if (name.starts_with("\\\\?\\")) name.remove_prefix(4);
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '*' || c == '?') return true;
  }
  return false;
}

// The probe of a host name against what stat(2) says of it.
void CheckHostProbe(const std::string& name, io::ErrorCode code) {
  struct stat status;
  if (::stat(name.c_str(), &status) == 0) {
    FUZZ_CHECK(code == (S_ISDIR(status.st_mode) ? 75 : 0));
    return;
  }
  switch (errno) {
    case ENOENT:
      FUZZ_CHECK(code == 53 || code == 76);
      break;
    case ENOTDIR:
    case ELOOP:
      FUZZ_CHECK(code == 76);
      break;
    case EACCES:
      FUZZ_CHECK(code == 75);
      break;
    case ENAMETOOLONG:
      FUZZ_CHECK(code == 64);
      break;
    default:
      FUZZ_CHECK(code != 0);
  }
}

// OpenFile on a name that the host is never asked about, under any number, record length and
// mode: its checks in their order.
void CheckOpenWithoutHost(FuzzedDataProvider& input, const io::ByteString& name,
                          std::optional<Device> device) {
  const auto number = input.ConsumeIntegralInRange<io::FileNumber>(-3, 258);
  const auto record_length = input.ConsumeIntegralInRange<std::int16_t>(-3, 3);
  const io::FileMode mode = input.ConsumeBool() ? io::FileMode::kInput : io::FileMode::kOutput;
  io::ErrorCode expected = 0;
  if (number < 0 || number > 255 || name.empty()) {
    expected = 52;
  } else if (!device) {
    expected = 64;
  } else if (number == 0) {
    expected = 52;
  } else if (record_length != io::kDefaultRecordLength && record_length <= 0) {
    expected = 5;
  } else if (*device == Device::kRemoved) {
    expected = 80;
  } else if ((*device == Device::kKeyboard) != (mode == io::FileMode::kInput)) {
    expected = 54;
  }
  io::ContinueOnError guard;
  guard([&] { io::OpenFile(name, number, record_length, mode); });
  FUZZ_CHECK(io::CurrentErrorCode() == expected);
  if (expected == 0) {
    FUZZ_CHECK(io::FreeFileNumber() == (number == 1 ? 2 : 1));
    guard([&] { io::CloseFile(number); });
    FUZZ_CHECK(io::CurrentErrorCode() == 0);
  }
  FUZZ_CHECK(io::FreeFileNumber() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The folder goes when the run ends; the run stands in it until then.
  static const test_support::TempDir folder;
  const std::filesystem::path& root = folder.path();
  std::ofstream(root / "a.txt") << "text";
  std::filesystem::create_directory(root / "sub");
  std::ofstream(root / "sub" / "b.txt") << "text";
  FUZZ_CHECK(::mkfifo((root / "fifo").c_str(), 0600) == 0);
  std::filesystem::create_symlink("missing", root / "dangling");
  std::filesystem::create_symlink("loop", root / "loop");
  std::filesystem::current_path(root);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string text = input.ConsumeRandomLengthString(4200);
  const io::ByteString name(text);
  const std::optional<Device> device = DeviceOf(text);

  const io::ErrorCode probed = io::testing::CodeOf([&] { io::ProbeFile(name); });
  if (text.empty()) {
    FUZZ_CHECK(probed == 52);
  } else if (device) {
    const bool exists = *device == Device::kKeyboard;
    FUZZ_CHECK(probed == (exists ? 0 : *device == Device::kRemoved ? 80 : 54));
  } else if (RefusedName(text)) {
    FUZZ_CHECK(probed == 64);
  } else {
    CheckHostProbe(text, probed);
  }

  if (text.empty() || device || RefusedName(text)) CheckOpenWithoutHost(input, name, device);
  return 0;
}
