// The host's own charset converter (iconv) as an oracle that nobody here wrote: on every
// character that both code pages have, our tables must agree with it. Where they do not, the
// difference must be one of the deliberate look-alikes listed below; anything else is a
// transcription fault in the tables.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>

#include "recoding/code_tables.h"
#include "recoding/recode.h"

namespace recoding {
namespace {

// One byte through iconv, or nothing when the target code page lacks the character.
class Converter final {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::optional<int> Convert(int byte) {
    char in = static_cast<char>(byte);
    char out[8];
    char* in_ptr = &in;
    char* out_ptr = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    if (out_ptr - out != 1) return std::nullopt;
    return static_cast<unsigned char>(out[0]);
  }

 private:
  iconv_t cd_;
};

// Deliberate departures from the published mappings: the cp866 control bytes 15, 20 and 21,
// which the DOS screen font draws as a sun, a pilcrow and a section sign, become the
// windows-1251 currency sign, pilcrow and section sign.
const std::map<int, int> kCp866LookAlikes = {{15, 164}, {20, 182}, {21, 167}};

void ExpectAgreement(const char* from, const char* to, const CodeTable& table,
                     const std::map<int, int>& look_alikes) {
  Converter oracle(to, from);
  ASSERT_TRUE(oracle.ok()) << "iconv has no " << from << " to " << to;
  int shared = 0;
  for (int byte = 1; byte < 256; ++byte) {
    const std::optional<int> expected = oracle.Convert(byte);
    if (!expected) continue;  // the target has no such character: our look-alike stands
    ++shared;
    const int ours = table[static_cast<std::size_t>(byte)];
    if (ours == *expected) continue;
    const auto look_alike = look_alikes.find(byte);
    if (look_alike != look_alikes.end() && look_alike->second == ours) continue;
    ADD_FAILURE() << "transcription fault: " << from << " byte " << byte << " gives " << ours
                  << ", iconv gives " << *expected;
  }
  // All ASCII, all 66 letters and the five shared symbols at least.
  EXPECT_GE(shared, 127 + 66 + 5);
}

TEST(CodeTablesIconvTest, Cp866ToWin1251AgreesOnSharedCharacters) {
  RecodeToWin1251({});
  ExpectAgreement("CP866", "CP1251", Cp866ToWin1251, kCp866LookAlikes);
}

TEST(CodeTablesIconvTest, Win1251ToCp866AgreesOnSharedCharacters) {
  RecodeToCp866({});
  ExpectAgreement("CP1251", "CP866", Win1251ToCp866, {});
}

// The look-alike list holds only real departures: iconv maps each of those bytes elsewhere.
TEST(CodeTablesIconvTest, LookAlikeListHoldsOnlyRealDepartures) {
  Converter oracle("CP1251", "CP866");
  ASSERT_TRUE(oracle.ok());
  for (const auto& [byte, ours] : kCp866LookAlikes) EXPECT_NE(oracle.Convert(byte), ours);
}

}  // namespace
}  // namespace recoding
