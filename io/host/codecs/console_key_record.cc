#include "io/host/codecs/console_key_record.h"

#include <array>

#include "io/host/cp866_glyphs.h"

namespace io::host::codecs {
namespace {

// Virtual-key codes.
constexpr std::uint16_t kVkCancel = 0x03;  // Ctrl-Break
constexpr std::uint16_t kVkTab = 0x09;
constexpr std::uint16_t kVkMenu = 0x12;  // Alt
constexpr std::uint16_t kVkEscape = 0x1B;

// The keys that give nothing of their own: Shift, Ctrl, Alt, Pause, Caps Lock, the Windows
// keys, Num Lock, Scroll Lock, and the left and right Shift, Ctrl and Alt.
constexpr std::array<std::uint16_t, 14> kSilentKeys = {0x10, 0x11, 0x12, 0x13, 0x14, 0x5B, 0x5C,
                                                       0x90, 0x91, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4};

// The function, cursor and editing keys by make code, with the scan codes the enhanced
// keyboard's BIOS gives for them plain and with each modifier.
struct ScanCodes {
  std::uint8_t make, plain, shift, ctrl, alt;
};
// clang-format off
constexpr std::array<ScanCodes, 23> kScanCodes = {{
    // make plain shift ctrl  alt
    {0x0F, 0x0F, 0x0F, 0x94, 0xA5},  // Tab (plain: the character 9)
    {0x3B, 0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x44, 0x5D, 0x67, 0x71},  // F10
    {0x47, 0x47, 0x47, 0x77, 0x97},  // Home
    {0x48, 0x48, 0x48, 0x8D, 0x98},  // Up
    {0x49, 0x49, 0x49, 0x84, 0x99},  // Page Up
    {0x4B, 0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x50, 0x50, 0x50, 0x91, 0xA0},  // Down
    {0x51, 0x51, 0x51, 0x76, 0xA1},  // Page Down
    {0x52, 0x52, 0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x53, 0x53, 0x93, 0xA3},  // Delete
    {0x57, 0x85, 0x87, 0x89, 0x8B},  // F11
    {0x58, 0x86, 0x88, 0x8A, 0x8C},  // F12
}};
// clang-format on

// Alt with the keys of the top row from 1 to =: their own codes.
constexpr std::uint8_t kAltDigitsFirstMake = 0x02;
constexpr std::uint8_t kAltDigitsLastMake = 0x0D;
constexpr std::uint8_t kAltDigitsFirstCode = 0x78;

// The keypad's digit keys (7 8 9, 4 5 6, 1 2 3, 0), which compose a character with Alt; the
// grey keys beside them share their make codes.
constexpr bool IsKeypadDigit(std::uint16_t scan_code) {
  return scan_code >= 0x47 && scan_code <= 0x52 && scan_code != 0x4A && scan_code != 0x4E;
}

enum class Modifier { kPlain, kShift, kCtrl, kAlt };

std::uint8_t ScanCodeOf(std::uint16_t make, Modifier modifier) {
  for (const ScanCodes& codes : kScanCodes) {
    if (codes.make != make) continue;
    switch (modifier) {
      case Modifier::kPlain:
        return codes.plain;
      case Modifier::kShift:
        return codes.shift;
      case Modifier::kCtrl:
        return codes.ctrl;
      case Modifier::kAlt:
        return codes.alt;
    }
  }
  if (modifier == Modifier::kAlt && make >= kAltDigitsFirstMake && make <= kAltDigitsLastMake) {
    return static_cast<std::uint8_t>(kAltDigitsFirstCode + (make - kAltDigitsFirstMake));
  }
  return static_cast<std::uint8_t>(make);
}

std::optional<ByteString> CharacterKey(char16_t character) {
  const std::optional<std::uint8_t> byte = Cp866ByteOf(character);
  if (!byte) return std::nullopt;
  return ByteString{*byte};
}

}  // namespace

std::optional<ByteString> KeyOfRecord(const ConsoleKeyRecord& record) {
  const std::uint32_t state = record.control_keys;
  const bool alt = (state & (ConsoleKeyRecord::kLeftAlt | ConsoleKeyRecord::kRightAlt)) != 0;
  const bool ctrl = (state & (ConsoleKeyRecord::kLeftCtrl | ConsoleKeyRecord::kRightCtrl)) != 0;
  const bool shift = (state & ConsoleKeyRecord::kShift) != 0;

  if (!record.key_down) {
    // Alt let go after a character composed on the keypad brings that character.
    if (record.virtual_key == kVkMenu && record.character != 0) {
      return CharacterKey(record.character);
    }
    return std::nullopt;
  }
  if (record.virtual_key == kVkCancel) return ByteString{0, 0};
  for (const std::uint16_t silent : kSilentKeys) {
    if (record.virtual_key == silent) return std::nullopt;
  }
  const std::uint16_t make = record.scan_code;
  if (alt && !(ctrl && record.character != 0)) {
    const bool grey = (state & ConsoleKeyRecord::kEnhanced) != 0;
    if (!grey && IsKeypadDigit(make)) return std::nullopt;
    if (make == 0 || make > 0xFF) return std::nullopt;
    return ByteString{0, ScanCodeOf(make, Modifier::kAlt)};
  }
  if (record.virtual_key == kVkEscape) return ByteString{0x1B};
  if (record.virtual_key == kVkTab && (shift || ctrl)) {
    return ByteString{0, ScanCodeOf(make, ctrl ? Modifier::kCtrl : Modifier::kShift)};
  }
  if (record.character != 0) return CharacterKey(record.character);
  if (make == 0 || make > 0xFF) return std::nullopt;
  const Modifier modifier = ctrl ? Modifier::kCtrl : shift ? Modifier::kShift : Modifier::kPlain;
  return ByteString{0, ScanCodeOf(make, modifier)};
}

}  // namespace io::host::codecs
