#include "recoding/byte_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recoding/byte_lookup_kernels.h"
#include "recoding/code_tables.h"
#include "recoding/recode.h"

namespace recoding {
namespace {

using Map = std::array<std::uint8_t, 256>;

// The plain loop, written out again here so that it does not share code with what it checks.
std::vector<std::uint8_t> Reference(const Map& map, std::vector<std::uint8_t> bytes) {
  for (std::uint8_t& byte : bytes) byte = map[byte];
  return bytes;
}

Map RandomMap(std::uint32_t seed) {
  std::mt19937 random(seed);
  Map map;
  for (std::uint8_t& entry : map) entry = static_cast<std::uint8_t>(random());
  return map;
}

// The maps that matter: both code tables, and maps built to trip the row arithmetic of the
// shuffling kernels (all identity rows, every row different, one row changed, a constant).
std::vector<std::pair<std::string, Map>> Maps() {
  RecodeToCp866({});  // fills the code tables
  std::vector<std::pair<std::string, Map>> maps = {{"Win1251ToCp866", Win1251ToCp866},
                                                   {"Cp866ToWin1251", Cp866ToWin1251}};
  Map identity, reverse, one_row, constant;
  for (int b = 0; b < 256; ++b) {
    identity[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    reverse[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(255 - b);
    one_row[static_cast<std::size_t>(b)] =
        static_cast<std::uint8_t>(b >= 112 && b < 128 ? b ^ 0xA5 : b);
    constant[static_cast<std::size_t>(b)] = 0x80;
  }
  maps.insert(maps.end(), {{"identity", identity},
                           {"reverse", reverse},
                           {"one changed row", one_row},
                           {"constant", constant}});
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    maps.emplace_back("random " + std::to_string(seed), RandomMap(seed));
  }
  return maps;
}

class LookupKernelTest : public testing::TestWithParam<LookupKernel> {
 protected:
  void SetUp() override {
    if (!GetParam().supported()) GTEST_SKIP() << GetParam().name << " is not run by this processor";
  }
};

// Every length 0 to 300 (all tails of every vector width, several whole vectors) and some
// longer ones, at every start alignment within 64 bytes, with guard bytes on both sides that
// must stay as they are.
TEST_P(LookupKernelTest, MatchesThePlainLoopAtEveryLengthAndAlignment) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {511, 512, 513, 1023, 1024, 1025, 4099, 65537});
  std::mt19937 random(866);
  constexpr std::size_t kGuard = 64;
  for (const auto& [name, map] : Maps()) {
    for (const std::size_t length : lengths) {
      for (std::size_t offset = 0; offset < 64; ++offset) {
        if (length > 1024 && offset % 13 != 0) continue;  // the long ones at a few offsets
        std::vector<std::uint8_t> buffer(offset + length + kGuard);
        for (std::uint8_t& byte : buffer) byte = static_cast<std::uint8_t>(random());
        const std::vector<std::uint8_t> before = buffer;
        const std::vector<std::uint8_t> part(before.begin() + static_cast<std::ptrdiff_t>(offset),
                                             before.end() - kGuard);
        GetParam().run(map, std::span(buffer).subspan(offset, length));

        std::vector<std::uint8_t> expected = before;
        const std::vector<std::uint8_t> recoded = Reference(map, part);
        std::copy(recoded.begin(), recoded.end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(offset));
        ASSERT_EQ(buffer, expected) << name << ", length " << length << ", offset " << offset;
      }
    }
  }
}

// Each byte value at each position of a 64-byte vector: value v at position p is
// (p + p / 64) mod 256, so 256 vectors run every value through every lane.
TEST_P(LookupKernelTest, EveryByteValueInEveryLane) {
  for (const auto& [name, map] : Maps()) {
    std::vector<std::uint8_t> bytes(256 * 64);
    for (std::size_t p = 0; p < bytes.size(); ++p) {
      bytes[p] = static_cast<std::uint8_t>(p + p / 64);
    }
    const std::vector<std::uint8_t> expected = Reference(map, bytes);
    GetParam().run(map, bytes);
    ASSERT_EQ(bytes, expected) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, LookupKernelTest, testing::ValuesIn(LookupKernels()),
                         [](const testing::TestParamInfo<LookupKernel>& kernel) {
                           return std::string(kernel.param.name);
                         });

TEST(LookupBytesTest, PlainLoopComesFirst) {
  ASSERT_FALSE(LookupKernels().empty());
  EXPECT_EQ(std::string(LookupKernels().front().name), "plain");
}

// Spans past the plain loop's share of the run: each goes through the chosen kernel.
TEST(LookupBytesTest, ChosenKernelMatchesThePlainLoop) {
  for (const auto& [name, map] : Maps()) {
    std::vector<std::uint8_t> bytes(kPlainBytesBeforeAKernel + 1024 * 3 + 17);
    for (std::size_t p = 0; p < bytes.size(); ++p) bytes[p] = static_cast<std::uint8_t>(p * 7);
    const std::vector<std::uint8_t> expected = Reference(map, bytes);
    LookupBytes(map, bytes);
    ASSERT_EQ(bytes, expected) << name;
  }
}

// Which kernels run agrees with the processor's features as the operating system reports them
// (Linux's /proc/cpuinfo, which leaves out what the system does not save on a switch).
TEST(LookupBytesTest, KernelsRunWhereTheSystemReportsTheirFeatures) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
  }
  if (line.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags here";
  std::istringstream words(line.substr(line.find(':') + 1));
  const std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
  const std::map<std::string, std::vector<std::string>> needs = {
      {"plain", {}},
      {"ssse3", {"ssse3"}},
      {"avx2", {"avx2"}},
      {"avx512vbmi", {"avx512f", "avx512bw", "avx512vbmi"}},
      {"neon", {}}};
  for (const LookupKernel& kernel : LookupKernels()) {
    ASSERT_TRUE(needs.contains(kernel.name)) << kernel.name;
    bool reported = true;
    for (const std::string& flag : needs.at(kernel.name))
      reported = reported && flags.contains(flag);
    EXPECT_EQ(kernel.supported(), reported) << kernel.name;
  }
}

// Small spans, as a pipe gives them: the plain loop's share of the run, then the span that
// takes the total past it and the ones after it through the chosen kernel.
TEST(LookupBytesTest, SmallSpansReachTheChosenKernel) {
  const Map map = RandomMap(11);
  std::mt19937 random(12);
  for (std::size_t total = 0; total < 3 * kPlainBytesBeforeAKernel;) {
    std::vector<std::uint8_t> bytes(4096 + random() % 200);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    const std::vector<std::uint8_t> expected = Reference(map, bytes);
    LookupBytes(map, bytes);
    ASSERT_EQ(bytes, expected) << "after " << total << " bytes";
    total += bytes.size();
  }
}

// The map is read at every call: a map changed between two calls gives the new entries.
TEST(LookupBytesTest, FollowsTheMapAsItStands) {
  Map map = RandomMap(7);
  std::vector<std::uint8_t> bytes(100, 65);
  LookupBytes(map, bytes);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(100, map[65]));
  map[65] = static_cast<std::uint8_t>(map[65] + 1);
  bytes.assign(100, 65);
  LookupBytes(map, bytes);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(100, map[65]));
}

}  // namespace
}  // namespace recoding
