#ifndef IO_HOST_CODECS_VT_KEY_DECODER_H_
#define IO_HOST_CODECS_VT_KEY_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "io/byte_string.h"

namespace io::host::codecs {

// One character at the start of bytes typed in the terminal's charset.
struct TypedChar {
  enum class Kind {
    kChar,        // `length` bytes make one character; `cp866` is its byte, if cp866 has it
    kInvalid,     // the first byte starts no character (`length` is 1)
    kIncomplete,  // the bytes start a character that needs more bytes
  };
  Kind kind;
  std::size_t length;
  std::optional<std::uint8_t> cp866;
};

// Decodes the character at the start of `bytes` in the terminal's charset (a host service: on
// POSIX the charset of the user's locale). REQUIRES: !bytes.empty().
using CharDecoder = TypedChar (*)(std::span<const std::uint8_t> bytes);

// What the first bytes typed on the terminal mean as a key of the console: one byte for an
// ordinary key, two (0 and the PC scan code) for a function, cursor, editing or Alt key.
//
// - An ASCII byte is that key, except DEL (0x7F), which is Backspace (8). Ctrl-C is 3.
// - A character in the terminal's charset is its cp866 byte; one that cp866 lacks is no key.
// - An escape sequence of a function, cursor or editing key (VT, xterm, the Linux console),
//   with its Shift, Ctrl or Alt modifier, is that key's two bytes.
// - ESC followed by a character is Alt with that key; ESC with nothing after it is Esc (27).
// - Any other escape sequence is eaten whole and gives no key: no byte of a sequence is ever
//   a key of its own.
struct KeyDecoding {
  enum class Kind {
    kKey,       // the first `length` bytes are `key`
    kNoKey,     // the first `length` bytes are eaten and give no key
    kNeedMore,  // the bytes start a key that needs more bytes; nothing is eaten
  };
  Kind kind;
  std::size_t length;
  ByteString key;
};

// Decodes the key at the start of `bytes`. With `more_may_come` false, no more bytes are
// coming soon (the terminal stayed silent): an incomplete start is then decided as it stands
// (a lone ESC is Esc, a cut sequence is eaten), and kNeedMore is never the answer.
// Characters outside ASCII are decoded by `decode_char`. REQUIRES: !bytes.empty().
KeyDecoding DecodeKey(std::span<const std::uint8_t> bytes, bool more_may_come,
                      CharDecoder decode_char);

}  // namespace io::host::codecs

#endif  // IO_HOST_CODECS_VT_KEY_DECODER_H_
