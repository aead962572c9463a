/*
 * Feeds hand-built console key records to KeyOfRecord and compares each answer with the bytes
 * expected for that key. Every test is a table of RecordCase rows that ExpectCases walks, and Down
 * builds the key presses. Rows share no state, so their order is free. The tables follow the
 * branches of KeyOfRecord, and several rows pin the order of those branches, because one record
 * can satisfy more than one of them.
 */
#include "io/host/codecs/console_key_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "io/byte_string_test_helper.h"

namespace io::host::codecs {
namespace {

constexpr std::uint32_t kLeftAlt = ConsoleKeyRecord::kLeftAlt;
constexpr std::uint32_t kRightAlt = ConsoleKeyRecord::kRightAlt;
constexpr std::uint32_t kLeftCtrl = ConsoleKeyRecord::kLeftCtrl;
constexpr std::uint32_t kShift = ConsoleKeyRecord::kShift;
constexpr std::uint32_t kEnhanced = ConsoleKeyRecord::kEnhanced;

// One table row: `what` labels a failure, and `key` is the exact answer. std::nullopt means no
// key, which is different from the two zero bytes of Ctrl-Break.
struct RecordCase {
  std::string what;
  ConsoleKeyRecord record;
  std::optional<ByteString> key;
};

// A key press. Releases are written out in the tables as braces starting with false, since this
// always sets key_down.
ConsoleKeyRecord Down(std::uint16_t virtual_key, std::uint16_t scan_code, char16_t character,
                      std::uint32_t control_keys = 0) {
  // The braces fill ConsoleKeyRecord by position, so the order must match its fields; swapping the
  // virtual key and the scan code would still compile.
  return {true, virtual_key, scan_code, character, control_keys};
}

// EXPECT_EQ lets the loop go on after a mismatch, so one run shows every failing row. The reported
// line is the one in this loop, so `what` alone tells the rows apart.
void ExpectCases(const std::vector<RecordCase>& cases) {
  for (const RecordCase& c : cases) {
    EXPECT_EQ(KeyOfRecord(c.record), c.key) << c.what;
  }
}

// Virtual keys, scan codes and characters as the Windows console reports them (Win32
// documentation), and as wine's console reported them from a terminal where it differs.
TEST(ConsoleKeyRecordTest, KeysWithACharacterGiveItsCp866Byte) {
  // Records with scan code 0 still give a key here because the character is tried before the scan
  // code is checked. For AltGr both the Alt and Ctrl bits are set (0x0001 | 0x0008), and the
  // nonzero character keeps the record out of the Alt branch.
  ExpectCases({
      {"y", Down(0x59, 0x15, u'y'), ByteString("y")},
      {"Y with Shift", Down(0x59, 0x15, u'Y', kShift), ByteString("Y")},
      {"Enter", Down(0x0D, 0x1C, u'\r'), ByteString{13}},
      {"grey Enter", Down(0x0D, 0x1C, u'\r', kEnhanced), ByteString{13}},
      {"Backspace", Down(0x08, 0x0E, u'\b'), ByteString{8}},
      {"Tab", Down(0x09, 0x0F, u'\t'), ByteString{9}},
      {"Ctrl-A", Down(0x41, 0x1E, 1, kLeftCtrl), ByteString{1}},
      {"Ctrl-C as a key", Down(0x43, 0x2E, 3, kLeftCtrl), ByteString{3}},
      {"Ctrl-Backspace", Down(0x08, 0x0E, 0x7F, kLeftCtrl), ByteString{0x7F}},
      // A Russian layout: the key's own virtual key and scan code, the letter's character.
      {"Sha", Down(0x49, 0x17, u'\u0428', kShift), ByteString{0x98}},
      {"sha", Down(0x49, 0x17, u'\u0448'), ByteString{0xE8}},
      {"io", Down(0xC0, 0x29, u'\u0451'), ByteString{0xF1}},
      // Wine types letters outside ASCII with no virtual key and no scan code.
      {"wine's Sha", Down(0, 0, u'\u0428'), ByteString{0x98}},
      {"wine's Io", Down(0, 0, u'\u0401'), ByteString{0xF0}},
      {"no-break space", Down(0, 0, u'\u00A0'), ByteString{0xFF}},
      {"numero", Down(0, 0, u'\u2116'), ByteString{0xFC}},
      // Characters cp866 lacks, and the halves of one outside the 16-bit range.
      {"euro", Down(0, 0, u'\u20AC'), std::nullopt},
      {"e acute", Down(0xDE, 0x28, u'\u00E9'), std::nullopt},
      {"a smiley picture", Down(0, 0, u'\u263A'), std::nullopt},
      {"high surrogate", Down(0, 0, 0xD83D), std::nullopt},
      {"low surrogate", Down(0, 0, 0xDE00), std::nullopt},
      {"AltGr with a character", Down(0x51, 0x10, u'@', kRightAlt | kLeftCtrl), ByteString("@")},
  });
}

// Esc has to be matched by virtual key before the character is looked at: with character 0 it
// would otherwise fall through to 0 and 0x01, the answer for Alt-Esc.
TEST(ConsoleKeyRecordTest, EscapeIsTwentySevenWithOrWithoutItsCharacter) {
  ExpectCases({
      {"Windows", Down(0x1B, 0x01, 0x1B), ByteString{27}},
      {"wine", Down(0x1B, 0x01, 0), ByteString{27}},
      {"Alt-Esc", Down(0x1B, 0x01, 0, kLeftAlt), ByteString{0, 0x01}},
  });
}

TEST(ConsoleKeyRecordTest, KeysWithoutACharacterGiveZeroAndTheirScanCode) {
  // F11 shows the table lookup: make code 0x57 becomes 0x85. Keypad 5 (0x4C) has no table row, so
  // its make code is returned as it is. Shift-Tab carries a character, yet must give two bytes, so
  // Tab with a modifier is handled ahead of characters.
  ExpectCases({
      {"F1", Down(0x70, 0x3B, 0), ByteString{0, 0x3B}},
      {"F10", Down(0x79, 0x44, 0), ByteString{0, 0x44}},
      {"F11", Down(0x7A, 0x57, 0), ByteString{0, 0x85}},
      {"F12", Down(0x7B, 0x58, 0), ByteString{0, 0x86}},
      {"grey Up", Down(0x26, 0x48, 0, kEnhanced), ByteString{0, 0x48}},
      {"keypad Up", Down(0x26, 0x48, 0), ByteString{0, 0x48}},
      {"grey Delete", Down(0x2E, 0x53, 0, kEnhanced), ByteString{0, 0x53}},
      {"Home", Down(0x24, 0x47, 0), ByteString{0, 0x47}},
      {"Page Down", Down(0x22, 0x51, 0), ByteString{0, 0x51}},
      {"keypad 5 without Num Lock", Down(0x0C, 0x4C, 0), ByteString{0, 0x4C}},
      {"Shift-F1", Down(0x70, 0x3B, 0, kShift), ByteString{0, 0x54}},
      {"Ctrl-F1", Down(0x70, 0x3B, 0, kLeftCtrl), ByteString{0, 0x5E}},
      {"Shift-Up", Down(0x26, 0x48, 0, kShift | kEnhanced), ByteString{0, 0x48}},
      {"Ctrl-Left", Down(0x25, 0x4B, 0, kLeftCtrl | kEnhanced), ByteString{0, 0x73}},
      {"Ctrl-F12", Down(0x7B, 0x58, 0, kLeftCtrl), ByteString{0, 0x8A}},
      {"Shift-Tab", Down(0x09, 0x0F, u'\t', kShift), ByteString{0, 0x0F}},
      {"Ctrl-Tab", Down(0x09, 0x0F, 0, kLeftCtrl), ByteString{0, 0x94}},
  });
}

TEST(ConsoleKeyRecordTest, AltWithAKeyGivesZeroAndItsScanCode) {
  // The character is ignored with Alt alone. The top row is computed: Alt-0 has make code 0x0B,
  // giving 0x78 + (0x0B - 0x02) = 0x81. Grey Up and keypad 8 differ only in kEnhanced, which
  // decides between a scan code and no key.
  ExpectCases({
      {"Alt-N", Down(0x4E, 0x31, u'n', kLeftAlt), ByteString{0, 0x31}},
      {"right Alt-X", Down(0x58, 0x2D, u'x', kRightAlt), ByteString{0, 0x2D}},
      {"Alt with a Cyrillic key", Down(0x49, 0x17, u'\u0448', kLeftAlt), ByteString{0, 0x17}},
      {"Alt-1", Down(0x31, 0x02, u'1', kLeftAlt), ByteString{0, 0x78}},
      {"Alt-0", Down(0x30, 0x0B, u'0', kLeftAlt), ByteString{0, 0x81}},
      {"Alt-=", Down(0xBB, 0x0D, u'=', kLeftAlt), ByteString{0, 0x83}},
      {"Alt-Enter", Down(0x0D, 0x1C, u'\r', kLeftAlt), ByteString{0, 0x1C}},
      {"Alt-Tab", Down(0x09, 0x0F, u'\t', kLeftAlt), ByteString{0, 0xA5}},
      {"Alt-F1", Down(0x70, 0x3B, 0, kLeftAlt), ByteString{0, 0x68}},
      {"Alt with grey Up", Down(0x26, 0x48, 0, kLeftAlt | kEnhanced), ByteString{0, 0x98}},
      // Alt with the keypad's digits composes a character, given when Alt is let go.
      {"Alt with keypad 1", Down(0x61, 0x4F, 0, kLeftAlt), std::nullopt},
      {"Alt with keypad 8", Down(0x26, 0x48, 0, kLeftAlt), std::nullopt},
      {"Alt let go after Alt 0168", {false, 0x12, 0x38, u'\u0401', 0}, ByteString{0xF0}},
      {"Alt let go", {false, 0x12, 0x38, 0, 0}, std::nullopt},
  });
}

TEST(ConsoleKeyRecordTest, CtrlBreakIsZeroZeroAndModifiersAloneAreNoKey) {
  // Ctrl-Break and Scroll Lock share scan code 0x46, so the virtual key has to separate them. The
  // empty record must stop at the zero scan code check, or it would come out as 0 and 0, the same
  // as Ctrl-Break.
  ExpectCases({
      {"Ctrl-Break", Down(0x03, 0x46, 0, kLeftCtrl | kEnhanced), ByteString{0, 0}},
      {"Shift", Down(0x10, 0x2A, 0, kShift), std::nullopt},
      {"Ctrl", Down(0x11, 0x1D, 0, kLeftCtrl), std::nullopt},
      {"Alt", Down(0x12, 0x38, 0, kLeftAlt), std::nullopt},
      {"left Windows key", Down(0x5B, 0x5B, 0, kEnhanced), std::nullopt},
      {"Caps Lock", Down(0x14, 0x3A, 0), std::nullopt},
      {"Num Lock", Down(0x90, 0x45, 0, kEnhanced), std::nullopt},
      {"Scroll Lock", Down(0x91, 0x46, 0), std::nullopt},
      {"Pause", Down(0x13, 0x45, 0), std::nullopt},
      {"y let go", {false, 0x59, 0x15, u'y', 0}, std::nullopt},
      {"F1 let go", {false, 0x70, 0x3B, 0, 0}, std::nullopt},
      // Wine gives Home and End from some terminals as records without anything in them.
      {"an empty record", Down(0, 0, 0), std::nullopt},
  });
}

}  // namespace
}  // namespace io::host::codecs
