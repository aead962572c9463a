#include "io/host/posix/text_posix.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstring>
#include <optional>

#include "io/host/cp866_glyphs.h"

namespace io {
namespace {

using host::Cp866ByteOf;
using host::DecodeLocaleChar;
using host::kCp866Glyphs;
using host::LocaleGlyphs;
using host::codecs::TypedChar;

// The host's charset converter (iconv) as an oracle that nobody here wrote: cp866's upper half
// must be the characters it knows.
std::optional<char32_t> Cp866ByIconv(std::uint8_t byte) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would fill the four
  // bytes of `out` before the character.
  iconv_t cd = iconv_open("UTF-32LE", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in = static_cast<char>(byte);
  unsigned char out[4] = {};
  char* in_ptr = &in;
  char* out_ptr = reinterpret_cast<char*>(out);
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  // A full unit must have been written: with bytes left over in `out`, the value put together
  // below would be no code point.
  if (done == static_cast<std::size_t>(-1) || out_left != 0) return std::nullopt;
  // Lowest byte first: 0x98 comes back as 28 04 00 00, which gives U+0428.
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(Cp866GlyphsTest, UpperHalfAgreesWithTheHostsConverter) {
  // One byte is tried first, because without a converter each comparison in the loop would fail
  // against nullopt.
  if (!Cp866ByIconv(0x80)) GTEST_SKIP() << "iconv on this host does not know CP866";
  for (int byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_EQ(Cp866ByIconv(static_cast<std::uint8_t>(byte)),
              static_cast<char32_t>(kCp866Glyphs[static_cast<std::size_t>(byte)]))
        << "byte " << byte;
  }
}

TEST(Cp866GlyphsTest, ThePicturesOfTheControlBytes) {
  EXPECT_EQ(kCp866Glyphs[0x00], u' ');
  EXPECT_EQ(kCp866Glyphs[0x01], u'\u263A');  // white smiling face
  EXPECT_EQ(kCp866Glyphs[0x03], u'\u2665');  // heart
  EXPECT_EQ(kCp866Glyphs[0x07], u'\u2022');  // bullet
  EXPECT_EQ(kCp866Glyphs[0x0D], u'\u266A');  // eighth note
  EXPECT_EQ(kCp866Glyphs[0x14], u'\u00B6');  // pilcrow
  EXPECT_EQ(kCp866Glyphs[0x15], u'\u00A7');  // section sign
  EXPECT_EQ(kCp866Glyphs[0x1B], u'\u2190');  // leftwards arrow
  EXPECT_EQ(kCp866Glyphs[0x1F], u'\u25BC');  // down-pointing triangle
  EXPECT_EQ(kCp866Glyphs[0x7F], u'\u2302');  // house
}

TEST(Cp866GlyphsTest, ByteOfACharacter) {
  EXPECT_EQ(Cp866ByteOf(U'A'), std::uint8_t{'A'});
  EXPECT_EQ(Cp866ByteOf(U'\u0428'), std::uint8_t{0x98});  // capital Sha
  EXPECT_EQ(Cp866ByteOf(U'\u0451'), std::uint8_t{0xF1});  // small io
  EXPECT_EQ(Cp866ByteOf(U'\u00A0'), std::uint8_t{0xFF});
  EXPECT_EQ(Cp866ByteOf(U'\u263A'), std::nullopt);  // a picture, not a character of cp866
  EXPECT_EQ(Cp866ByteOf(U'\u00E9'), std::nullopt);
  // The round trip also shows that no two bytes of the upper half share a glyph, since the lookup
  // could return only one of them.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_EQ(Cp866ByteOf(kCp866Glyphs[static_cast<std::size_t>(byte)]),
              static_cast<std::uint8_t>(byte));
  }
}

class LocaleTest : public ::testing::Test {
 protected:
  // The locale outlives the test, so it is put back for the tests that run after it in the same
  // process.
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
  // Hosts spell the locale's name differently. A failed setlocale changes nothing, so false leaves
  // the locale as it was.
  static bool UseUtf8() {
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr ||
           std::setlocale(LC_CTYPE, "C.utf8") != nullptr;
  }
};

TEST_F(LocaleTest, GlyphsInUtf8) {
  if (!UseUtf8()) GTEST_SKIP() << "no UTF-8 locale on this host";
  const std::array<std::string, 256> glyphs = LocaleGlyphs();
  EXPECT_EQ(glyphs[0x00], " ");
  EXPECT_EQ(glyphs['A'], "A");
  EXPECT_EQ(glyphs[0x01], "\u263A");
  EXPECT_EQ(glyphs[0x7F], "\u2302");
  EXPECT_EQ(glyphs[0x98], "\u0428");
  EXPECT_EQ(glyphs[0xC9], "\u2554");
  EXPECT_EQ(glyphs[0xFF], "\u00A0");
}

TEST_F(LocaleTest, GlyphsTheCharsetCannotShowAreQuestionMarks) {
  std::setlocale(LC_CTYPE, "C");
  const std::array<std::string, 256> glyphs = LocaleGlyphs();
  EXPECT_EQ(glyphs['A'], "A");
  EXPECT_EQ(glyphs[' '], " ");
  EXPECT_EQ(glyphs[0x01], "?");
  EXPECT_EQ(glyphs[0x98], "?");
}

TEST_F(LocaleTest, DecodesCharactersOfTheLocale) {
  if (!UseUtf8()) GTEST_SKIP() << "no UTF-8 locale on this host";
  const auto decode = [](std::string_view bytes) {
    return DecodeLocaleChar({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  };
  // D0 A8 is U+0428; the length of 2 shows that "rest" is left for the next call. The text after
  // \xa8 must not begin with a hex digit, or the escape would take it in.
  TypedChar c = decode("\xd0\xa8rest");
  EXPECT_EQ(c.kind, TypedChar::Kind::kChar);
  EXPECT_EQ(c.length, 2u);
  EXPECT_EQ(c.cp866, std::uint8_t{0x98});
  // U+00E9 is well formed but not in cp866: the kind stays kChar and only the byte is absent.
  c = decode("\xc3\xa9");
  EXPECT_EQ(c.kind, TypedChar::Kind::kChar);
  EXPECT_EQ(c.cp866, std::nullopt);
  c = decode("\xd0");
  EXPECT_EQ(c.kind, TypedChar::Kind::kIncomplete);
  // A8 can only continue a character, so it is invalid at once, and the length of 1 lets the
  // caller step past it.
  c = decode("\xa8\xd0");
  EXPECT_EQ(c.kind, TypedChar::Kind::kInvalid);
  EXPECT_EQ(c.length, 1u);
}

}  // namespace
}  // namespace io
