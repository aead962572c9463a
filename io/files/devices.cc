#include "io/files/devices.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "io/errors.h"

namespace io::files {
namespace {

struct DeviceName {
  std::string_view letters;
  Target target;
};

// Tested in this order.
constexpr std::array<DeviceName, 9> kDeviceNames = {{
    {"KYBD", Target::kKeyboard},
    {"SCRN", Target::kScreen},
    {"CONS", Target::kConsole},
    {"COM1", Target::kRemovedDevice},
    {"COM2", Target::kRemovedDevice},
    {"LPT1", Target::kRemovedDevice},
    {"LPT2", Target::kRemovedDevice},
    {"LPT3", Target::kRemovedDevice},
    {"PIPE", Target::kRemovedDevice},
}};

// The prefix of a name that the system takes as it is, past its own name rules (`\\?\`, also
// in front of `UNC\`): its '?' is no wildcard.
constexpr std::string_view kVerbatimPrefix = "\\\\?\\";

}  // namespace

Target TargetOf(const ByteString& name) {
  if (name.empty()) Fail(kBadFileNameOrNumber);
  if (name.size() >= 5 && name[4] == ':') {
    for (const DeviceName& device : kDeviceNames) {
      if (std::equal(device.letters.begin(), device.letters.end(), name.bytes().begin(),
                     [](char letter, std::uint8_t byte) {
                       return static_cast<std::uint8_t>(letter) == UpperCaseAscii(byte);
                     })) {
        return device.target;
      }
    }
  }
  std::span<const std::uint8_t> checked = name.bytes();
  if (name.view().starts_with(kVerbatimPrefix)) checked = checked.subspan(kVerbatimPrefix.size());
  for (const std::uint8_t byte : checked) {
    if (byte < 0x20 || byte == '*' || byte == '?') Fail(kBadFileName);
  }
  return Target::kHostFile;
}

}  // namespace io::files
