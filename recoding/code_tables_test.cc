/*
 * Checks both filled code tables entry by entry against a second transcription, then checks the
 * relations the mappings must keep. The fixture fills the tables through a recoder call, and the
 * tests then only read these shared globals, so they can run in any order. ReadGrid turns each
 * text grid into 128 numbers for the upper halves, while the lower halves are checked by rule. The
 * later tests pin letter pairs, one-way look-alikes and the exact number of bytes that survive a
 * trip through both tables.
 */
#include "recoding/code_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "recoding/recode.h"

namespace recoding {
namespace {

// The tables are filled lazily; every test here wants them full.
class CodeTablesTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. One recoder call is enough for both directions,
  // and the empty span means no byte is looked up.
  static void SetUpTestSuite() { RecodeToCp866({}); }
};

// The two published grids, transcribed a second time, independently of the table source: first
// index, then sixteen values.
constexpr std::string_view kWin1251ToCp866Grid = R"(
128 | 95 | 95 | 39 | 95 | 34 | 58 | 197 | 216 | 95 | 37 | 95 | 60 | 95 | 95 | 95 | 95
144 | 95 | 39 | 39 | 34 | 34 | 7 | 45 | 45 | 95 | 84 | 95 | 62 | 95 | 95 | 95 | 95
160 | 255 | 246 | 247 | 95 | 253 | 95 | 179 | 21 | 240 | 99 | 242 | 60 | 191 | 45 | 82 | 244
176 | 248 | 43 | 95 | 95 | 95 | 231 | 20 | 250 | 241 | 252 | 243 | 62 | 95 | 95 | 95 | 245
192 | 128 | 129 | 130 | 131 | 132 | 133 | 134 | 135 | 136 | 137 | 138 | 139 | 140 | 141 | 142 | 143
208 | 144 | 145 | 146 | 147 | 148 | 149 | 150 | 151 | 152 | 153 | 154 | 155 | 156 | 157 | 158 | 159
224 | 160 | 161 | 162 | 163 | 164 | 165 | 166 | 167 | 168 | 169 | 170 | 171 | 172 | 173 | 174 | 175
240 | 224 | 225 | 226 | 227 | 228 | 229 | 230 | 231 | 232 | 233 | 234 | 235 | 236 | 237 | 238 | 239
)";
constexpr std::string_view kCp866ToWin1251Grid = R"(
128 | 192 | 193 | 194 | 195 | 196 | 197 | 198 | 199 | 200 | 201 | 202 | 203 | 204 | 205 | 206 | 207
144 | 208 | 209 | 210 | 211 | 212 | 213 | 214 | 215 | 216 | 217 | 218 | 219 | 220 | 221 | 222 | 223
160 | 224 | 225 | 226 | 227 | 228 | 229 | 230 | 231 | 232 | 233 | 234 | 235 | 236 | 237 | 238 | 239
176 | 45 | 45 | 45 | 166 | 43 | 166 | 166 | 172 | 172 | 166 | 166 | 172 | 45 | 45 | 45 | 172
192 | 76 | 43 | 84 | 43 | 45 | 43 | 166 | 166 | 76 | 227 | 166 | 84 | 166 | 61 | 43 | 166
208 | 166 | 84 | 84 | 76 | 76 | 45 | 227 | 43 | 43 | 45 | 45 | 45 | 45 | 166 | 166 | 45
224 | 240 | 241 | 242 | 243 | 244 | 245 | 246 | 247 | 248 | 249 | 250 | 251 | 252 | 253 | 254 | 255
240 | 168 | 184 | 170 | 186 | 175 | 191 | 161 | 162 | 176 | 149 | 183 | 118 | 185 | 164 | 166 | 160
)";

// Entries 128 to 255 of a grid, in index order.
std::vector<int> ReadGrid(std::string_view grid) {
  // The braces matter: with parentheses this line would declare a function named in.
  std::istringstream in{std::string(grid)};
  std::vector<int> values;
  std::string line;
  int expected_first = 128;
  while (std::getline(in, line)) {
    // The raw string starts with a line break right after its opening parenthesis, so the first
    // line read is empty.
    if (line.empty()) continue;
    std::istringstream row(line);
    int first = 0;
    char bar = 0;
    row >> first;
    EXPECT_EQ(first, expected_first);
    // Row labels must run 128, 144, ..., 240, so a lost or swapped row shows up here and not as
    // sixteen wrong values.
    expected_first += 16;
    // Extraction into bar skips blanks and takes the separator. A short row ends the loop early
    // and is caught by the count below.
    for (int n = 0; n < 16 && row >> bar; ++n) {
      int value = 0;
      row >> value;
      values.push_back(value);
    }
  }
  // EXPECT, since ASSERT returns without a value and so compiles only in a void function.
  EXPECT_EQ(values.size(), 128u);
  return values;
}

// Grid position is the index less 128: cp866 byte 201 is at position 73, row 192 column 9, which
// holds 227.
TEST_F(CodeTablesTest, UpperHalvesMatchTheGrids) {
  const std::vector<int> w2c = ReadGrid(kWin1251ToCp866Grid);
  const std::vector<int> c2w = ReadGrid(kCp866ToWin1251Grid);
  for (int i = 128; i < 256; ++i) {
    EXPECT_EQ(Win1251ToCp866[static_cast<std::size_t>(i)], w2c[static_cast<std::size_t>(i - 128)])
        << "Win1251ToCp866 entry " << i;
    EXPECT_EQ(Cp866ToWin1251[static_cast<std::size_t>(i)], c2w[static_cast<std::size_t>(i - 128)])
        << "Cp866ToWin1251 entry " << i;
  }
}

TEST_F(CodeTablesTest, LowerHalvesAreTheIdentityButThreeCp866ControlBytes) {
  for (std::size_t i = 1; i < 128; ++i) {
    EXPECT_EQ(Win1251ToCp866[i], i) << i;
    const std::size_t expected = i == 15 ? 164 : i == 20 ? 182 : i == 21 ? 167 : i;
    EXPECT_EQ(Cp866ToWin1251[i], expected) << i;
  }
}

// No nonzero byte may turn into 0, so a zero in recoded text always comes from a zero in the
// input.
TEST_F(CodeTablesTest, OnlyEntryZeroIsZero) {
  EXPECT_EQ(Win1251ToCp866[0], 0);
  EXPECT_EQ(Cp866ToWin1251[0], 0);
  for (std::size_t i = 1; i < 256; ++i) {
    EXPECT_NE(Win1251ToCp866[i], 0) << i;
    EXPECT_NE(Cp866ToWin1251[i], 0) << i;
  }
}

TEST_F(CodeTablesTest, SpotValues) {
  const std::vector<std::pair<int, int>> w2c = {{192, 128}, {255, 239}, {168, 240},
                                                {185, 252}, {133, 58},  {152, 95}};
  const std::vector<std::pair<int, int>> c2w = {{128, 192}, {239, 255}, {240, 168},
                                                {201, 227}, {251, 118}, {255, 160}};
  for (auto [from, to] : w2c) EXPECT_EQ(Win1251ToCp866[static_cast<std::size_t>(from)], to);
  for (auto [from, to] : c2w) EXPECT_EQ(Cp866ToWin1251[static_cast<std::size_t>(from)], to);
}

TEST_F(CodeTablesTest, LettersMapOntoEachOther) {
  auto both_ways = [](int w, int c) {
    EXPECT_EQ(Win1251ToCp866[static_cast<std::size_t>(w)], c) << "windows-1251 " << w;
    EXPECT_EQ(Cp866ToWin1251[static_cast<std::size_t>(c)], w) << "cp866 " << c;
  };
  // The cp866 letters are split by the box-drawing block at 176 to 223, hence two runs: the first
  // ends at 239 and 175, the second starts at 240 and 224.
  for (int n = 0; n < 48; ++n) both_ways(192 + n, 128 + n);              // А to Я, а to п
  for (int n = 0; n < 16; ++n) both_ways(240 + n, 224 + n);              // р to я
  // The order matters: position n pairs with cp866 byte 240 + n, so 168 goes with 240 and 162 with
  // 247.
  const int yo_and_others[] = {168, 184, 170, 186, 175, 191, 161, 162};  // Ё ё Є є Ї ї Ў ў
  for (int n = 0; n < 8; ++n) both_ways(yo_and_others[n], 240 + n);
  // No-break space, currency sign, degree sign, middle dot, numero sign.
  for (auto [w, c] : {std::pair{160, 255}, {164, 253}, {176, 248}, {183, 250}, {185, 252}}) {
    both_ways(w, c);
  }
}

// Checked in one direction only, because several bytes share a target: 130, 145 and 146 all become
// 39, which cannot lead back to each of them.
TEST_F(CodeTablesTest, Win1251MarksBecomeLookAlikes) {
  const std::vector<std::pair<std::vector<int>, int>> rows = {
      {{130, 145, 146}, 39}, {{132, 147, 148}, 34}, {{139, 171}, 60}, {{155, 187}, 62},
      {{150, 151, 173}, 45}, {{133}, 58},           {{137}, 37},      {{153}, 84},
      {{169}, 99},           {{174}, 82},           {{177}, 43},      {{134}, 197},
      {{135}, 216},          {{166}, 179},          {{172}, 191},     {{149}, 7},
      {{167}, 21},           {{182}, 20},           {{181}, 231},
  };
  for (const auto& [from, to] : rows) {
    for (int w : from) EXPECT_EQ(Win1251ToCp866[static_cast<std::size_t>(w)], to) << w;
  }
}

TEST_F(CodeTablesTest, ExactlyTwentyFourWin1251BytesBecomeUnderscore) {
  int underscores = 0;
  // Each comparison adds 0 or 1. Starting at 128 leaves out the real underscore, entry 95.
  for (std::size_t i = 128; i < 256; ++i) underscores += Win1251ToCp866[i] == 95;
  EXPECT_EQ(underscores, 24);
  for (std::size_t i = 0; i < 256; ++i) {
    if (i != 95) {
      EXPECT_NE(Cp866ToWin1251[i], 95) << i;
    }
  }
}

// Membership is tested for the whole block, so a changed entry that stays within the set passes
// here; the grid test pins the exact values.
TEST_F(CodeTablesTest, Cp866BoxDrawingBecomesEightLookAlikes) {
  const std::set<int> look_alikes = {45, 43, 166, 172, 76, 84, 61, 227};
  for (std::size_t i = 176; i <= 223; ++i) {
    EXPECT_TRUE(look_alikes.contains(Cp866ToWin1251[i])) << i;
  }
  EXPECT_EQ(Cp866ToWin1251[201], 227);
  EXPECT_EQ(Cp866ToWin1251[214], 227);
  EXPECT_EQ(Cp866ToWin1251[249], 149);
  EXPECT_EQ(Cp866ToWin1251[254], 166);
}

// 50 bytes are lost: 46 of the 48 box-drawing bytes and the four listed in others. The two box
// bytes that survive are 179, through 166, and 191, through 172.
TEST_F(CodeTablesTest, Cp866RoundTripKeeps206Bytes) {
  const std::set<int> box_returns = {45, 43, 61, 76, 84, 163, 179, 191};
  int kept = 0;
  for (std::size_t c = 0; c < 256; ++c) {
    const int back = Win1251ToCp866[Cp866ToWin1251[c]];
    if (back == static_cast<int>(c)) {
      ++kept;
    } else if (c >= 176 && c <= 223) {
      EXPECT_TRUE(box_returns.contains(back)) << c << " returns as " << back;
    } else {
      // Byte and result are matched as a pair: 15 becomes 164, which returns as 253, so any other
      // result for 15 fails.
      const std::set<std::pair<std::size_t, int>> others = {
          {15, 253}, {249, 7}, {251, 118}, {254, 179}};
      EXPECT_TRUE(others.contains({c, back})) << c << " returns as " << back;
    }
  }
  EXPECT_EQ(kept, 206);
  EXPECT_EQ(Win1251ToCp866[Cp866ToWin1251[196]], 45);
  EXPECT_EQ(Win1251ToCp866[Cp866ToWin1251[201]], 163);
}

// The 50 lost here are the 24 underscore bytes, 21 punctuation and symbol look-alikes, and the
// five listed below. For example, 181 becomes 231, a cp866 letter, which comes back as 247.
TEST_F(CodeTablesTest, Win1251RoundTripKeeps206Bytes) {
  int kept = 0;
  for (std::size_t w = 0; w < 256; ++w) kept += Cp866ToWin1251[Win1251ToCp866[w]] == w;
  EXPECT_EQ(kept, 206);
  for (auto [w, back] : {std::pair{15, 164}, {20, 182}, {21, 167}, {149, 7}, {181, 247}}) {
    EXPECT_EQ(Cp866ToWin1251[Win1251ToCp866[static_cast<std::size_t>(w)]], back) << w;
  }
}

}  // namespace
}  // namespace recoding
