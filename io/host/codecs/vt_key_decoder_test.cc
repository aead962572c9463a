#include "io/host/codecs/vt_key_decoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>

#include "io/byte_string_test_helper.h"
#include "io/host/posix/text_posix.h"

namespace io::host::codecs {
namespace {

using Kind = KeyDecoding::Kind;

// The keys are read in the charset of the user's locale, decoded by the POSIX host; these tests
// type in UTF-8.
class KeyDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
      std::setlocale(LC_CTYPE, "C.utf8");
    }
  }
  static void TearDownTestSuite() { std::setlocale(LC_CTYPE, "C"); }
};

struct KeyCase {
  std::string_view typed;
  Kind kind;
  std::size_t length;
  ByteString key;
};

KeyDecoding Decode(std::string_view typed, bool more_may_come) {
  return DecodeKey({reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()},
                   more_may_come, host::DecodeLocaleChar);
}

void ExpectCases(std::span<const KeyCase> cases, bool more_may_come) {
  for (const KeyCase& c : cases) {
    const KeyDecoding decoded = Decode(c.typed, more_may_come);
    ByteString typed(c.typed);
    EXPECT_EQ(decoded.kind, c.kind) << ::testing::PrintToString(typed);
    EXPECT_EQ(decoded.length, c.length) << ::testing::PrintToString(typed);
    EXPECT_EQ(decoded.key, c.key) << ::testing::PrintToString(typed);
  }
}

// Complete keys, each possibly followed by the next key's bytes.
TEST_F(KeyDecoderTest, KeysOfTheirOwn) {
  // clang-format off
  const KeyCase cases[] = {
      {"y", Kind::kKey, 1, ByteString("y")},
      {"yn", Kind::kKey, 1, ByteString("y")},
      {"\r", Kind::kKey, 1, {13}},       // Enter stays CR
      {"\n", Kind::kKey, 1, {10}},
      {"\x03", Kind::kKey, 1, {3}},      // Ctrl-C
      {"\x7f", Kind::kKey, 1, {8}},      // DEL is Backspace
      {"\x08", Kind::kKey, 1, {8}},
      {"\t", Kind::kKey, 1, {9}},
      {std::string_view("\0", 1), Kind::kKey, 1, {0}},
      // Characters of the locale as cp866 bytes.
      {"\xd0\xa8", Kind::kKey, 2, {0x98}},       // capital Sha
      {"\xd1\x88", Kind::kKey, 2, {0xE8}},       // small sha
      {"\xd0\x81", Kind::kKey, 2, {0xF0}},       // capital Io
      {"\xe2\x95\x94", Kind::kKey, 3, {0xC9}},   // a box-drawing corner
      {"\xc2\xa0", Kind::kKey, 2, {0xFF}},       // no-break space
      {"\xd0\xa8y", Kind::kKey, 2, {0x98}},
      // Characters cp866 lacks, and bytes that are no character, give no key.
      {"\xc3\xa9", Kind::kNoKey, 2, {}},         // e acute
      {"\xe2\x82\xac", Kind::kNoKey, 3, {}},     // the euro sign
      {"\xc2\xa7", Kind::kNoKey, 2, {}},         // section sign: a picture of 0x15 only
      {"\xf0\x9f\x98\x80", Kind::kNoKey, 4, {}}, // outside the basic plane
      {"\xff", Kind::kNoKey, 1, {}},
      {"\x80y", Kind::kNoKey, 1, {}},
  };
  // clang-format on
  ExpectCases(cases, /*more_may_come=*/true);
}

TEST_F(KeyDecoderTest, EscapeSequencesOfNamedKeys) {
  // clang-format off
  const KeyCase cases[] = {
      // Function keys: xterm, VT220, the Linux console.
      {"\x1bOP", Kind::kKey, 3, {0, 0x3B}},      {"\x1bOQ", Kind::kKey, 3, {0, 0x3C}},
      {"\x1bOR", Kind::kKey, 3, {0, 0x3D}},      {"\x1bOS", Kind::kKey, 3, {0, 0x3E}},
      {"\x1b[11~", Kind::kKey, 5, {0, 0x3B}},    {"\x1b[12~", Kind::kKey, 5, {0, 0x3C}},
      {"\x1b[13~", Kind::kKey, 5, {0, 0x3D}},    {"\x1b[14~", Kind::kKey, 5, {0, 0x3E}},
      {"\x1b[15~", Kind::kKey, 5, {0, 0x3F}},    {"\x1b[17~", Kind::kKey, 5, {0, 0x40}},
      {"\x1b[18~", Kind::kKey, 5, {0, 0x41}},    {"\x1b[19~", Kind::kKey, 5, {0, 0x42}},
      {"\x1b[20~", Kind::kKey, 5, {0, 0x43}},    {"\x1b[21~", Kind::kKey, 5, {0, 0x44}},
      {"\x1b[23~", Kind::kKey, 5, {0, 0x85}},    {"\x1b[24~", Kind::kKey, 5, {0, 0x86}},
      {"\x1b[[A", Kind::kKey, 4, {0, 0x3B}},     {"\x1b[[E", Kind::kKey, 4, {0, 0x3F}},
      {"\x1b[P", Kind::kKey, 3, {0, 0x3B}},
      // Cursor keys, normal and application mode.
      {"\x1b[A", Kind::kKey, 3, {0, 0x48}},      {"\x1b[B", Kind::kKey, 3, {0, 0x50}},
      {"\x1b[C", Kind::kKey, 3, {0, 0x4D}},      {"\x1b[D", Kind::kKey, 3, {0, 0x4B}},
      {"\x1bOA", Kind::kKey, 3, {0, 0x48}},      {"\x1bOD", Kind::kKey, 3, {0, 0x4B}},
      {"\x1b[H", Kind::kKey, 3, {0, 0x47}},      {"\x1b[F", Kind::kKey, 3, {0, 0x4F}},
      {"\x1bOH", Kind::kKey, 3, {0, 0x47}},      {"\x1bOF", Kind::kKey, 3, {0, 0x4F}},
      // Editing keys.
      {"\x1b[1~", Kind::kKey, 4, {0, 0x47}},     {"\x1b[2~", Kind::kKey, 4, {0, 0x52}},
      {"\x1b[3~", Kind::kKey, 4, {0, 0x53}},     {"\x1b[4~", Kind::kKey, 4, {0, 0x4F}},
      {"\x1b[5~", Kind::kKey, 4, {0, 0x49}},     {"\x1b[6~", Kind::kKey, 4, {0, 0x51}},
      {"\x1b[7~", Kind::kKey, 4, {0, 0x47}},     {"\x1b[8~", Kind::kKey, 4, {0, 0x4F}},
      {"\x1b[Z", Kind::kKey, 3, {0, 0x0F}},      // Shift+Tab
      // Modifiers: Shift 2, Alt 3, Ctrl 5; Alt wins over Ctrl, Ctrl over Shift.
      {"\x1b[1;2P", Kind::kKey, 6, {0, 0x54}},   {"\x1b[1;5P", Kind::kKey, 6, {0, 0x5E}},
      {"\x1b[1;3P", Kind::kKey, 6, {0, 0x68}},   {"\x1b[15;2~", Kind::kKey, 7, {0, 0x58}},
      {"\x1b[24;5~", Kind::kKey, 7, {0, 0x8A}},  {"\x1b[1;5A", Kind::kKey, 6, {0, 0x8D}},
      {"\x1b[1;5D", Kind::kKey, 6, {0, 0x73}},   {"\x1b[1;3B", Kind::kKey, 6, {0, 0xA0}},
      {"\x1b[1;2C", Kind::kKey, 6, {0, 0x4D}},   {"\x1b[3;5~", Kind::kKey, 6, {0, 0x93}},
      {"\x1b[1;7A", Kind::kKey, 6, {0, 0x98}},   {"\x1b[1;6H", Kind::kKey, 6, {0, 0x77}},
      {"\x1bO2P", Kind::kKey, 4, {0, 0x54}},
      // ESC before a sequence is Alt on that key.
      {"\x1b\x1b[A", Kind::kKey, 4, {0, 0x98}},  {"\x1b\x1bOP", Kind::kKey, 4, {0, 0x68}},
      // The next key's bytes stay for the next call.
      {"\x1b[Ay", Kind::kKey, 3, {0, 0x48}},     {"\x1bOP\x1bOQ", Kind::kKey, 3, {0, 0x3B}},
  };
  // clang-format on
  ExpectCases(cases, /*more_may_come=*/true);
}

TEST_F(KeyDecoderTest, AltWithACharacter) {
  // clang-format off
  const KeyCase cases[] = {
      {"\x1bn", Kind::kKey, 2, {0, 0x31}},   {"\x1bN", Kind::kKey, 2, {0, 0x31}},
      {"\x1by", Kind::kKey, 2, {0, 0x15}},   {"\x1bq", Kind::kKey, 2, {0, 0x10}},
      {"\x1bm", Kind::kKey, 2, {0, 0x32}},   {"\0331", Kind::kKey, 2, {0, 0x78}},
      {"\0330", Kind::kKey, 2, {0, 0x81}}, {"\x1b=", Kind::kKey, 2, {0, 0x83}},
      {"\x1b\r", Kind::kKey, 2, {0, 0x1C}},  {"\x1b\x7f", Kind::kKey, 2, {0, 0x0E}},
      {"\x1b\t", Kind::kKey, 2, {0, 0xA5}},  {"\x1b/", Kind::kKey, 2, {0, 0x35}},
      {"\x1b ", Kind::kNoKey, 2, {}},        {"\x1b\x03", Kind::kNoKey, 2, {}},
      {"\x1b\xd0\xa8", Kind::kNoKey, 3, {}},  // Alt with a letter outside ASCII
  };
  // clang-format on
  ExpectCases(cases, /*more_may_come=*/true);
}

TEST_F(KeyDecoderTest, UnknownSequencesAreEatenWhole) {
  // clang-format off
  const KeyCase cases[] = {
      {"\x1b[99~", Kind::kNoKey, 5, {}},      {"\x1b[E", Kind::kNoKey, 3, {}},
      {"\x1b[200~", Kind::kNoKey, 6, {}},     // start of a paste
      {"\x1b[12;40R", Kind::kNoKey, 8, {}},   // a late cursor report
      {"\x1b[?1;2c", Kind::kNoKey, 7, {}},    // a device attributes answer
      {"\x1b[<0;5;5M", Kind::kNoKey, 9, {}},  // a mouse report
      {"\x1b[5A", Kind::kNoKey, 4, {}},       {"\x1bOx", Kind::kNoKey, 3, {}},
      {"\x1b[[Z", Kind::kNoKey, 4, {}},       {"\x1b[1;2;3A", Kind::kNoKey, 8, {}},
      {"\x1b[1;5Ay", Kind::kKey, 6, {0, 0x8D}},
      // A byte that cannot be in a sequence ends it unfinished; it stays for the next key.
      {"\x1b[1\x03", Kind::kNoKey, 3, {}},   {"\x1bO\r", Kind::kNoKey, 2, {}},
  };
  // clang-format on
  ExpectCases(cases, /*more_may_come=*/true);
}

// A key whose bytes came only in part: wait for the rest while more may come; decide as it
// stands when nothing more is coming.
TEST_F(KeyDecoderTest, KeysSplitAcrossReads) {
  // clang-format off
  const std::string_view starts[] = {"\x1b",      "\x1b[",   "\x1bO",   "\x1b[1",   "\x1b[1;",
                                     "\x1b[1;5",  "\x1b[15", "\x1b[[",  "\x1b\x1b", "\x1b\x1b[",
                                     "\x1bO2",    "\xd0",    "\xe2\x95", "\x1b\xd0"};
  // clang-format on
  for (const std::string_view start : starts) {
    const KeyDecoding decoded = Decode(start, /*more_may_come=*/true);
    EXPECT_EQ(decoded.kind, Kind::kNeedMore) << ::testing::PrintToString(ByteString(start));
    EXPECT_EQ(decoded.length, 0u) << ::testing::PrintToString(ByteString(start));
  }
  // clang-format off
  const KeyCase silent[] = {
      {"\x1b", Kind::kKey, 1, {27}},            // a lone Esc
      {"\x1b\x1b", Kind::kKey, 2, {0, 0x01}},   // Alt+Esc
      {"\x1b[", Kind::kNoKey, 2, {}},           {"\x1bO", Kind::kNoKey, 2, {}},
      {"\x1b[1;5", Kind::kNoKey, 5, {}},        {"\x1b[[", Kind::kNoKey, 3, {}},
      {"\x1b\x1b[", Kind::kNoKey, 3, {}},       {"\xd0", Kind::kNoKey, 1, {}},
      {"\xe2\x95", Kind::kNoKey, 2, {}},
  };
  // clang-format on
  ExpectCases(silent, /*more_may_come=*/false);
}

// Every way of cutting each sequence into two reads gives the same single key, and no byte of
// it is ever a key of its own.
TEST_F(KeyDecoderTest, EveryCutOfASequenceGivesTheSameKey) {
  // clang-format off
  const std::pair<std::string_view, ByteString> keys[] = {
      {"\x1bOP", {0, 0x3B}},       {"\x1b[24;5~", {0, 0x8A}}, {"\x1b[1;3A", {0, 0x98}},
      {"\x1b\x1b[B", {0, 0xA0}},   {"\x1b[[C", {0, 0x3D}},    {"\x1bn", {0, 0x31}},
      {"\xd0\xa8", {0x98}},        {"\xe2\x95\xac", {0xCE}},
  };
  // clang-format on
  for (const auto& [sequence, key] : keys) {
    for (std::size_t cut = 1; cut < sequence.size(); ++cut) {
      std::string typed(sequence.substr(0, cut));
      KeyDecoding decoded = Decode(typed, /*more_may_come=*/true);
      ASSERT_EQ(decoded.kind, Kind::kNeedMore)
          << ::testing::PrintToString(ByteString(sequence)) << " cut at " << cut;
      typed += sequence.substr(cut);
      typed += "y";  // the next key's byte, already there
      decoded = Decode(typed, /*more_may_come=*/true);
      EXPECT_EQ(decoded.kind, Kind::kKey);
      EXPECT_EQ(decoded.length, sequence.size());
      EXPECT_EQ(decoded.key, key) << ::testing::PrintToString(ByteString(sequence));
    }
  }
}

}  // namespace
}  // namespace io::host::codecs
