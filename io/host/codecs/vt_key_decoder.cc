#include "io/host/codecs/vt_key_decoder.h"

#include <array>
#include <optional>

namespace io::host::codecs {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// No sequence a terminal sends for a key is longer; past this the bytes are not a key.
constexpr std::size_t kLongestSequence = 32;

// The keys that arrive as escape sequences, with their PC scan codes plain and with each
// modifier (as the enhanced keyboard reports them; Shift leaves the cursor keys unchanged).
// clang-format off
enum class Named { kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kUp, kDown,
                   kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete, kBackTab };
// clang-format on

struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

// clang-format off
constexpr std::array<ScanCodes, 23> kScanCodes = {{
    //  plain shift ctrl  alt
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // Page Up
    {0x51, 0x51, 0x76, 0xA1},  // Page Down
    {0x52, 0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x53, 0x93, 0xA3},  // Delete
    {0x0F, 0x0F, 0x94, 0xA5},  // Shift+Tab (Tab with Ctrl, Alt)
}};
// clang-format on
static_assert(kScanCodes.size() == static_cast<std::size_t>(Named::kBackTab) + 1);

// Alt with an ASCII key: the scan code of the key (US layout; a shifted character has the scan
// code of its key). 0: no Alt key. Rows of sixteen; each row's comment is its first byte.
// clang-format off
constexpr std::array<std::uint8_t, 128> kAltScanCodes = {{
    /* 0x00 */ 0, 0, 0, 0, 0, 0, 0, 0, 0x0E, 0xA5, 0, 0, 0, 0x1C, 0, 0,
    /* 0x10 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 0x20 */ 0, 0x78, 0x28, 0x7A, 0x7B, 0x7C, 0x7E, 0x28, 0x80, 0x81, 0x7F, 0x83, 0x33, 0x82, 0x34, 0x35,
    /* 0x30 */ 0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x27, 0x27, 0x33, 0x83, 0x34, 0x35,
    /* 0x40 */ 0x79, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    /* 0x50 */ 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x7D, 0x82,
    /* 0x60 */ 0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    /* 0x70 */ 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
}};
// clang-format on

KeyDecoding Key(std::size_t length, ByteString key) {
  return {KeyDecoding::Kind::kKey, length, std::move(key)};
}
KeyDecoding NoKey(std::size_t length) { return {KeyDecoding::Kind::kNoKey, length, {}}; }
KeyDecoding NeedMore() { return {KeyDecoding::Kind::kNeedMore, 0, {}}; }

// The bytes run out inside a key: wait for more, or eat them all when none are coming.
KeyDecoding CutShort(std::span<const std::uint8_t> bytes, bool more_may_come) {
  return more_may_come ? NeedMore() : NoKey(bytes.size());
}

// A named key with the xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8); Alt
// (or Meta) wins over Ctrl, Ctrl over Shift.
KeyDecoding NamedKey(std::size_t length, Named named, int modifier, bool alt) {
  const int bits = modifier >= 1 ? modifier - 1 : 0;
  const ScanCodes& codes = kScanCodes[static_cast<std::size_t>(named)];
  std::uint8_t code = codes.plain;
  if (alt || (bits & 2) != 0 || (bits & 8) != 0) {
    code = codes.alt;
  } else if ((bits & 4) != 0) {
    code = codes.ctrl;
  } else if ((bits & 1) != 0) {
    code = codes.shift;
  }
  return Key(length, {0, code});
}

// clang-format off
std::optional<Named> KeyOfFinal(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return Named::kUp;
    case 'B': return Named::kDown;
    case 'C': return Named::kRight;
    case 'D': return Named::kLeft;
    case 'H': return Named::kHome;
    case 'F': return Named::kEnd;
    case 'P': return Named::kF1;
    case 'Q': return Named::kF2;
    case 'R': return Named::kF3;
    case 'S': return Named::kF4;
    case 'Z': return Named::kBackTab;
    default: return std::nullopt;
  }
}

// The number of CSI number ~ (VT220 and xterm editing and function keys).
std::optional<Named> KeyOfNumber(int number) {
  switch (number) {
    case 1: case 7: return Named::kHome;
    case 2: return Named::kInsert;
    case 3: return Named::kDelete;
    case 4: case 8: return Named::kEnd;
    case 5: return Named::kPageUp;
    case 6: return Named::kPageDown;
    case 11: return Named::kF1;
    case 12: return Named::kF2;
    case 13: return Named::kF3;
    case 14: return Named::kF4;
    case 15: return Named::kF5;
    case 17: return Named::kF6;
    case 18: return Named::kF7;
    case 19: return Named::kF8;
    case 20: return Named::kF9;
    case 21: return Named::kF10;
    case 23: return Named::kF11;
    case 24: return Named::kF12;
    default: return std::nullopt;
  }
}
// clang-format on

// ESC [ ... : parameters (0x30-0x3F), intermediates (0x20-0x2F), a final byte (0x40-0x7E).
// `bytes` starts with the ESC; `alt` when an ESC came before it.
KeyDecoding DecodeCsi(std::span<const std::uint8_t> bytes, bool more_may_come, bool alt) {
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() == 3) return CutShort(bytes, more_may_come);
    const std::uint8_t letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') {
      return NamedKey(4, static_cast<Named>(letter - 'A'), 1, alt);
    }
    return NoKey(4);
  }
  int numbers[2] = {0, 0};
  int count = 0;      // numbers started
  bool plain = true;  // only digits and semicolons so far
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte >= 0x40 && byte <= 0x7E) {
      const std::size_t length = i + 1;
      if (!plain || count > 2) return NoKey(length);
      const int modifier = count == 2 ? numbers[1] : 1;
      if (byte == '~') {
        const std::optional<Named> named = KeyOfNumber(numbers[0]);
        return named ? NamedKey(length, *named, modifier, alt) : NoKey(length);
      }
      const std::optional<Named> named = KeyOfFinal(byte);
      if (!named || (count >= 1 && numbers[0] != 1)) return NoKey(length);
      return NamedKey(length, *named, modifier, alt);
    }
    if (byte >= '0' && byte <= '9') {
      if (count == 0) count = 1;
      if (count <= 2 && numbers[count - 1] < 1000) {
        numbers[count - 1] = numbers[count - 1] * 10 + (byte - '0');
      }
    } else if (byte == ';') {
      if (count == 0) count = 1;
      ++count;
    } else if (byte >= 0x20 && byte <= 0x3F) {
      plain = false;
    } else {
      return NoKey(i);  // a byte that cannot be in the sequence ends it unfinished
    }
    if (i + 1 >= kLongestSequence) return NoKey(i + 1);
  }
  return CutShort(bytes, more_may_come);
}

// ESC O, an optional modifier digit (older xterm), a final byte.
KeyDecoding DecodeSs3(std::span<const std::uint8_t> bytes, bool more_may_come, bool alt) {
  std::size_t i = 2;
  int modifier = 1;
  if (i < bytes.size() && bytes[i] >= '1' && bytes[i] <= '9') {
    modifier = bytes[i] - '0';
    ++i;
  }
  if (i >= bytes.size()) return CutShort(bytes, more_may_come);
  const std::uint8_t final_byte = bytes[i];
  if (final_byte < 0x40 || final_byte > 0x7E) return NoKey(i);
  const std::optional<Named> named = KeyOfFinal(final_byte);
  if (!named || *named == Named::kBackTab) return NoKey(i + 1);
  return NamedKey(i + 1, *named, modifier, alt);
}

// A sequence after ESC ESC (Alt on a key that sends a sequence), or Alt+Esc.
KeyDecoding DecodeAfterDoubleEscape(std::span<const std::uint8_t> bytes, bool more_may_come) {
  constexpr std::uint8_t kAltEscScanCode = 0x01;
  if (bytes.size() == 2) {
    return more_may_come ? NeedMore() : Key(2, {0, kAltEscScanCode});
  }
  const std::span<const std::uint8_t> inner = bytes.subspan(1);
  KeyDecoding decoded;
  if (inner[1] == '[') {
    decoded = DecodeCsi(inner, more_may_come, /*alt=*/true);
  } else if (inner[1] == 'O') {
    decoded = DecodeSs3(inner, more_may_come, /*alt=*/true);
  } else {
    return Key(2, {0, kAltEscScanCode});
  }
  if (decoded.kind != KeyDecoding::Kind::kNeedMore) ++decoded.length;
  return decoded;
}

}  // namespace

KeyDecoding DecodeKey(std::span<const std::uint8_t> bytes, bool more_may_come,
                      CharDecoder decode_char) {
  const std::uint8_t first = bytes[0];
  if (first != kEsc) {
    if (first == 0x7F) return Key(1, {8});
    const TypedChar c = decode_char(bytes);
    switch (c.kind) {
      case TypedChar::Kind::kIncomplete:
        return CutShort(bytes, more_may_come);
      case TypedChar::Kind::kInvalid:
        return NoKey(1);
      case TypedChar::Kind::kChar:
        return c.cp866 ? Key(c.length, {*c.cp866}) : NoKey(c.length);
    }
  }
  if (bytes.size() == 1) return more_may_come ? NeedMore() : Key(1, {kEsc});
  const std::uint8_t second = bytes[1];
  if (second == '[') return DecodeCsi(bytes, more_may_come, /*alt=*/false);
  if (second == 'O') return DecodeSs3(bytes, more_may_come, /*alt=*/false);
  if (second == kEsc) return DecodeAfterDoubleEscape(bytes, more_may_come);
  if (second < 0x80) {
    const std::uint8_t code = kAltScanCodes[second];
    return code != 0 ? Key(2, {0, code}) : NoKey(2);
  }
  // Alt with a character outside ASCII has no PC scan code.
  const TypedChar c = decode_char(bytes.subspan(1));
  if (c.kind == TypedChar::Kind::kIncomplete) return CutShort(bytes, more_may_come);
  return NoKey(1 + c.length);
}

}  // namespace io::host::codecs
