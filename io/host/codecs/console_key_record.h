#ifndef IO_HOST_CODECS_CONSOLE_KEY_RECORD_H_
#define IO_HOST_CODECS_CONSOLE_KEY_RECORD_H_

#include <cstdint>
#include <optional>

#include "io/byte_string.h"

namespace io::host::codecs {

// One keyboard event of a console that reports keys as records (the Windows console): the
// fields of its key event, in the console's own values.
struct ConsoleKeyRecord {
  bool key_down = true;
  std::uint16_t virtual_key = 0;   // the key's virtual-key code; 0 when the console gave none
  std::uint16_t scan_code = 0;     // the key's PC scan code (its make code)
  char16_t character = 0;          // the UTF-16 unit the key typed; 0 for none
  std::uint32_t control_keys = 0;  // the kControl* bits below

  // The control-key state bits.
  static constexpr std::uint32_t kRightAlt = 0x0001;
  static constexpr std::uint32_t kLeftAlt = 0x0002;
  static constexpr std::uint32_t kRightCtrl = 0x0004;
  static constexpr std::uint32_t kLeftCtrl = 0x0008;
  static constexpr std::uint32_t kShift = 0x0010;
  static constexpr std::uint32_t kEnhanced = 0x0100;  // a grey key of the enhanced keyboard
};

// The key of the console a record gives, as PollKey hands keys out: one byte for an ordinary
// key, two (0 and the PC scan code, as the enhanced keyboard's BIOS reports it) for an extended
// key; nothing when the record is no key.
//
// - A key typed with a character gives the character's cp866 byte, Cyrillic included, whatever
//   the console's code page; a character cp866 lacks gives no key. Ctrl-C is 3.
// - Esc is 27, told by its virtual key (some consoles give it no character).
// - A key without a character gives 0 and its scan code, the grey keys too; Shift and Ctrl
//   change the scan code of the function, cursor and editing keys as the BIOS does.
// - Alt with a key gives 0 and the key's scan code (Alt with a digit or a function key, its
//   own code); the keypad's keys with Alt compose a character instead, which the release of Alt
//   gives. AltGr (Alt and Ctrl) with a character gives the character.
// - Ctrl-Break gives 0 and 0. Shift, Ctrl, Alt, the Windows keys and the lock keys alone, Pause
//   and every release of a key (but Alt's after a composed character) give nothing.
std::optional<ByteString> KeyOfRecord(const ConsoleKeyRecord& record);

}  // namespace io::host::codecs

#endif  // IO_HOST_CODECS_CONSOLE_KEY_RECORD_H_
