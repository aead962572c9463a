// The key decoder fed any bytes, in UTF-8 as a terminal types them. Each answer must hold the
// decoder's promises: a key eats at least one byte and is one byte or a zero and a scan code;
// "need more" eats nothing and is never the answer once no more bytes can come; an answer
// given while more may come does not change when more bytes do come, or when none will; and
// the whole input, decoded key after key, ends.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fuzz/fuzz_check.h"
#include "io/byte_string.h"
#include "io/host/codecs/vt_key_decoder.h"
#include "io/host/posix/text_posix.h"

namespace {

using Kind = io::host::codecs::KeyDecoding::Kind;

// The decoder as the POSIX host runs it, on the characters of the locale.
io::host::codecs::KeyDecoding Decode(std::span<const std::uint8_t> bytes, bool more_may_come) {
  return io::host::codecs::DecodeKey(bytes, more_may_come, io::host::DecodeLocaleChar);
}

bool Same(const io::host::codecs::KeyDecoding& a, const io::host::codecs::KeyDecoding& b) {
  return a.kind == b.kind && a.length == b.length && a.key == b.key;
}

void CheckShape(const io::host::codecs::KeyDecoding& decoded, std::size_t size,
                bool more_may_come) {
  switch (decoded.kind) {
    case Kind::kKey:
      FUZZ_CHECK(decoded.length >= 1 && decoded.length <= size);
      FUZZ_CHECK(decoded.key.size() == 1 || decoded.key.size() == 2);
      if (decoded.key.size() == 2) FUZZ_CHECK(decoded.key[0] == 0);
      break;
    case Kind::kNoKey:
      FUZZ_CHECK(decoded.length >= 1 && decoded.length <= size);
      FUZZ_CHECK(decoded.key.empty());
      break;
    case Kind::kNeedMore:
      FUZZ_CHECK(more_may_come);
      FUZZ_CHECK(decoded.length == 0);
      break;
  }
}

// The cp866 byte of a Cyrillic letter typed in UTF-8 at the start of `bytes`, if one is there.
std::optional<std::uint8_t> Cp866Letter(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || (bytes[0] & 0xE0) != 0xC0 || (bytes[1] & 0xC0) != 0x80) {
    return std::nullopt;
  }
  const unsigned code = ((bytes[0] & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
  if (code == 0x401) return 0xF0;  // Ё
  if (code == 0x451) return 0xF1;  // ё
  if (code >= 0x410 && code <= 0x43F) return static_cast<std::uint8_t>(0x80 + code - 0x410);
  if (code >= 0x440 && code <= 0x44F) return static_cast<std::uint8_t>(0xE0 + code - 0x440);
  return std::nullopt;
}

void CheckPlainKeys(std::span<const std::uint8_t> bytes,
                    const io::host::codecs::KeyDecoding& decoded) {
  const std::uint8_t first = bytes[0];
  if (first != 0x1B && first < 0x80) {
    FUZZ_CHECK(decoded.kind == Kind::kKey && decoded.length == 1);
    FUZZ_CHECK(decoded.key == io::ByteString({first == 0x7F ? std::uint8_t{8} : first}));
  }
  if (const std::optional<std::uint8_t> letter = Cp866Letter(bytes)) {
    FUZZ_CHECK(decoded.kind == Kind::kKey && decoded.length == 2);
    FUZZ_CHECK(decoded.key == io::ByteString({*letter}));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte splits the rest into the bytes that came so far and the bytes that come later.
  const std::span<const std::uint8_t> all(data + 1, size - 1);
  if (all.empty()) return 0;
  const std::size_t cut = 1 + data[0] % all.size();
  const std::span<const std::uint8_t> so_far = all.first(cut);

  const io::host::codecs::KeyDecoding waiting = Decode(so_far, /*more_may_come=*/true);
  CheckShape(waiting, so_far.size(), true);
  const io::host::codecs::KeyDecoding silent = Decode(so_far, /*more_may_come=*/false);
  CheckShape(silent, so_far.size(), false);
  CheckPlainKeys(so_far, silent);
  if (waiting.kind != Kind::kNeedMore) {
    FUZZ_CHECK(Same(waiting, silent));
    FUZZ_CHECK(Same(waiting, Decode(all, true)));
    FUZZ_CHECK(Same(waiting, Decode(all, false)));
  }

  // The whole input as a terminal that then stays silent delivers it: every step eats bytes.
  std::span<const std::uint8_t> rest = all;
  while (!rest.empty()) {
    const io::host::codecs::KeyDecoding next = Decode(rest, false);
    CheckShape(next, rest.size(), false);
    rest = rest.subspan(next.length);
  }
  return 0;
}
