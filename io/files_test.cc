#include "io/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "io/byte_string_test_helper.h"
#include "io/errors.h"
#include "io/files_test_helper.h"

namespace io {
namespace {

using testing::CodeOf;
using testing::NameOf;
using testing::PatternBytes;
using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

// TearDown runs before the members are destroyed, so leftover files are closed while the folder
// and the guard still exist.
class FilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // This also covers a test that stopped early at a fatal assertion. The code of a failed close
    // is dropped here, so a test that cares about it must close its files itself.
    CodeOf([] { CloseAllFiles(); });
  }

  // Opens `name` under the next free number; the number.
  FileNumber Open(const ByteString& name, FileMode mode) {
    // FreeFileNumber reserves nothing: the open has to follow before the number is asked for
    // again, or two files would compete for it.
    const FileNumber number = FreeFileNumber();
    OpenFile(name, number, kDefaultRecordLength, mode);
    return number;
  }
  // The name is the same on each call, so the tests that loop close the previous input before the
  // file is written anew.
  FileNumber OpenInputHolding(const ByteString& bytes) {
    WriteWholeFile(dir_.path() / "in", bytes);
    return Open(dir_.Name("in"), FileMode::kInput);
  }

  // Prints the bytes of `all` from `at` on to `out` ("out") in pieces of `sizes`, each
  // position checked, then closes it: its length and the file must be all bytes printed.
  void ExpectPrintsAddUp(FileNumber out, const ByteString& all, std::size_t at,
                         const std::vector<std::size_t>& sizes) {
    for (const std::size_t size : sizes) {
      PrintToFile(out, ByteString(all.bytes().subspan(at, size)));
      at += size;
      // Positions count from 1 and include bytes still waiting in memory: after a first piece of 1
      // byte the position is 2. Asking for it causes no write-out, so the check doesn't disturb
      // the buffering under test.
      EXPECT_EQ(FilePosition(out), static_cast<std::int64_t>(at) + 1);
    }
    // Unlike the position, the length forces the waiting bytes out. It is therefore asked only
    // after the last piece.
    EXPECT_EQ(FileLength(out), static_cast<std::int64_t>(at));
    CloseFile(out);
    EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), ByteString(all.bytes().first(at)));
  }

  TempDir dir_;
  ContinueOnError guard_;  // every failure below comes back as a code
};

TEST_F(FilesTest, FreeFileNumberIsTheLowestNumberNotInUse) {
  WriteWholeFile(dir_.path() / "a", {});
  EXPECT_EQ(FreeFileNumber(), 1);
  const FileNumber first = Open(dir_.Name("a"), FileMode::kInput);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(FreeFileNumber(), 2);
  // Two inputs may share one file; the same-file rule objects only once an output is involved.
  const FileNumber second = Open(dir_.Name("a"), FileMode::kInput);
  EXPECT_EQ(second, 2);
  CloseFile(first);
  // Number 2 is still open, so this shows that the search starts from 1 and fills the gap rather
  // than going on to 3.
  EXPECT_EQ(FreeFileNumber(), 1);
  CloseFile(second);
  EXPECT_EQ(FreeFileNumber(), 1);
}

TEST_F(FilesTest, EveryNumberCanBeInUseAtOnce) {
  WriteWholeFile(dir_.path() / "a", {});
  for (FileNumber number = 1; number <= 255; ++number) {
    // A fatal assertion, because after one failed open the later numbers would say nothing about
    // the limit.
    ASSERT_EQ(
        CodeOf([&] { OpenFile(dir_.Name("a"), number, kDefaultRecordLength, FileMode::kInput); }),
        0)
        << number;
  }
  // The "none free" answer is itself a number that OpenFile refuses, so a caller that passes it on
  // unchecked gets 52 and not somebody else's file.
  EXPECT_EQ(FreeFileNumber(), 0);
  EXPECT_EQ(CodeOf([&] {
              OpenFile(dir_.Name("a"), FreeFileNumber(), kDefaultRecordLength, FileMode::kInput);
            }),
            52);
  CloseAllFiles();
  EXPECT_EQ(FreeFileNumber(), 1);
}

TEST_F(FilesTest, EmptyInputIsAtItsEndAtOnce) {
  const FileNumber in = OpenInputHolding({});
  EXPECT_EQ(FileLength(in), 0);
  EXPECT_EQ(FilePosition(in), 1);
  EXPECT_TRUE(AtEndOfFile(in));
  ByteString into{'k'};
  EXPECT_EQ(CodeOf([&] { ReadBytes(1, in, into); }), kInputPastEndOfFile);
  EXPECT_EQ(into, ByteString{'k'});
  // Starts out non-empty, so the empty span at the end proves that ReadUpTo returned a result. The
  // end is a failure for ReadBytes but an ordinary empty answer for ReadUpTo.
  std::span<std::uint8_t> got{into.bytes()};
  EXPECT_EQ(CodeOf([&] { got = ReadUpTo(1024, in); }), 0);
  EXPECT_TRUE(got.empty());
}

TEST_F(FilesTest, FirstEndOfTextByteEndsTheInput) {
  const FileNumber in = OpenInputHolding({0x41, 0x42, 0x1A, 0x43});
  // The length counts the whole file, 0x1A and the byte behind it included, although only two
  // bytes can be read.
  EXPECT_EQ(FileLength(in), 4);
  ByteString into;
  ReadBytes(2, in, into);
  EXPECT_EQ(into, (ByteString{0x41, 0x42}));
  EXPECT_TRUE(AtEndOfFile(in));
  // Two bytes are consumed, so the position is 1 + 2 = 3, which is where the 0x1A itself lies.
  // Neither the end test nor the failed read below moves past it.
  EXPECT_EQ(FilePosition(in), 3);
  EXPECT_EQ(CodeOf([&] { ReadBytes(1, in, into); }), kInputPastEndOfFile);
  EXPECT_EQ(into, (ByteString{0x41, 0x42}));
  EXPECT_EQ(FilePosition(in), 3);
  EXPECT_EQ(FileLength(in), 4);
}

TEST_F(FilesTest, ReadPastAnEndOfTextByteFailsButConsumesTheBytesBefore) {
  const FileNumber in = OpenInputHolding({0x41, 0x42, 0x1A, 0x43});
  ByteString into{'k'};
  // Three bytes are asked for and two are there. The two are consumed although the read fails,
  // which is why the position becomes 3 while `into` still holds its old 'k'.
  EXPECT_EQ(CodeOf([&] { ReadBytes(3, in, into); }), kInputPastEndOfFile);
  EXPECT_EQ(into, ByteString{'k'});
  EXPECT_EQ(FilePosition(in), 3);
  EXPECT_TRUE(AtEndOfFile(in));
}

TEST_F(FilesTest, ReadUpToStopsBeforeTheEndOfTextByte) {
  const FileNumber in = OpenInputHolding({0x41, 0x42, 0x1A, 0x43});
  EXPECT_EQ(ByteString(ReadUpTo(1024, in)), (ByteString{0x41, 0x42}));
  EXPECT_EQ(FilePosition(in), 3);
  // Reading again at the end stays harmless: the result is empty once more, and the 0x1A is not
  // skipped to reach the 0x43.
  EXPECT_TRUE(ReadUpTo(1024, in).empty());
  EXPECT_TRUE(AtEndOfFile(in));
}

TEST_F(FilesTest, BytesComeBackUnchangedAcrossTheChunkAndTheBuffer) {
  // One byte more than a chunk, so after reading 1024 bytes the position is 1025 and the input is
  // not yet at its end. The round trips here rely on PatternBytes producing no 0x1A, which would
  // cut the input short.
  const ByteString all = PatternBytes(1025);
  const FileNumber in = OpenInputHolding(all);
  ByteString into;
  ReadBytes(1024, in, into);
  EXPECT_EQ(into, ByteString(all.bytes().first(1024)));
  EXPECT_EQ(FilePosition(in), 1025);
  EXPECT_FALSE(AtEndOfFile(in));
  ReadBytes(1, in, into);
  EXPECT_EQ(into, ByteString(all.bytes().last(1)));
  EXPECT_TRUE(AtEndOfFile(in));
  EXPECT_EQ(FilePosition(in), 1026);
}

// Reads the way the driver does: end test, position, a chunk of at most 1024 bytes. Each chunk
// is then overwritten where it lies, as the recoder changes it, with the byte that would end
// the input: what is read later must not change.
ByteString ReadAsTheDriverDoes(FileNumber in) {
  ByteString all;
  const std::int64_t length = FileLength(in);
  while (!AtEndOfFile(in)) {
    // The position is that of the next byte, hence the + 1: with a length of 1025 and position
    // 1025, one byte is left. The subtraction comes first, so even kUnknownLength at position 1
    // stays within range.
    const std::int64_t left = length - FilePosition(in) + 1;
    const std::span<std::uint8_t> chunk =
        ReadUpTo(static_cast<std::int32_t>(std::min<std::int64_t>(left, 1024)), in);
    // The bytes must be copied before the fill, since the span is the file's own memory. If the
    // fill touched bytes not yet handed out, the next end test would stop the loop early.
    all.Append(chunk);
    std::ranges::fill(chunk, std::uint8_t{0x1A});
  }
  return all;
}

TEST_F(FilesTest, WholeInputsOfLengthsAroundTheChunkAndTheBuffer) {
  // The sizes lie one below, at and one above the 1024-byte chunk and the 65536-byte buffer.
  // 200000 takes three full bufferfuls and 3392 bytes more.
  for (const std::size_t size :
       std::vector<std::size_t>{0, 1, 1023, 1024, 1025, 65535, 65536, 65537, 200000}) {
    const ByteString all = PatternBytes(size);
    const FileNumber in = OpenInputHolding(all);
    EXPECT_EQ(FileLength(in), static_cast<std::int64_t>(size));
    EXPECT_EQ(ReadAsTheDriverDoes(in), all) << size;
    EXPECT_EQ(FilePosition(in), static_cast<std::int64_t>(size) + 1);
    CloseFile(in);
  }
}

TEST_F(FilesTest, EndOfTextByteAnywhereEndsTheInputThere) {
  // Offset 1023 is the last byte of the first chunk and 1024 the first of the second. In the same
  // way 65535 ends the first bufferful, while a 0x1A at 65536 can be seen only after the next
  // bufferful is read.
  for (const std::size_t at :
       std::vector<std::size_t>{0, 1, 1023, 1024, 2047, 2048, 65535, 65536, 65537}) {
    ByteString all = PatternBytes(70000);
    all.bytes()[at] = 0x1A;
    const FileNumber in = OpenInputHolding(all);
    EXPECT_EQ(ReadAsTheDriverDoes(in), ByteString(all.bytes().first(at))) << at;
    EXPECT_EQ(FilePosition(in), static_cast<std::int64_t>(at) + 1) << at;
    EXPECT_EQ(FileLength(in), 70000);
    CloseFile(in);
  }
}

// Past the first 1 MiB an input on disk goes through a larger buffer of 512 KiB: an end byte
// anywhere around the bufferfuls of both sizes ends the input there, read in the driver's
// chunks or in reads of 1000 bytes that run across the ends of the bufferfuls.
TEST_F(FilesTest, EndOfTextByteAroundTheBufferfulsOfALongInput) {
  constexpr std::size_t kMiB = 1024 * 1024;
  constexpr std::size_t kSize = 2 * kMiB + 3;
  for (const std::size_t at :
       std::vector<std::size_t>{kMiB - 1, kMiB, kMiB + 1, kMiB + 512 * 1024 - 1, kMiB + 512 * 1024,
                                kMiB + 512 * 1024 + 1, kSize - 1, kSize}) {
    ByteString all = PatternBytes(kSize);
    // With `at` equal to kSize there is no end byte, and the input runs to its physical end at 2
    // MiB + 3.
    if (at < kSize) all.bytes()[at] = 0x1A;
    const ByteString before(all.bytes().first(at));
    const FileNumber in = OpenInputHolding(all);
    EXPECT_EQ(ReadAsTheDriverDoes(in), before) << at;
    EXPECT_EQ(FilePosition(in), static_cast<std::int64_t>(at) + 1) << at;
    CloseFile(in);

    const FileNumber again = OpenInputHolding(all);
    // 1000 does not divide the first buffer size: 65 reads take 65000 of its 65536 bytes, so the
    // next read needs the last 536 and then 464 from the following bufferful.
    ByteString read;
    while (!AtEndOfFile(again)) read.Append(ReadUpTo(1000, again));
    EXPECT_EQ(read, before) << at;
    EXPECT_EQ(FilePosition(again), static_cast<std::int64_t>(at) + 1) << at;
    CloseFile(again);
  }
}

// ReadChunks hands out, in one span, exactly the chunks that ReadUpTo would hand out one by one,
// with the same positions and the same end, never more than `most` of them; printed where they
// lie and changed in place, they reach the output as printed. Inputs past 1 MiB read 512 KiB
// bufferfuls while the output writes the host's long writes (128 KiB ones on POSIX), so a span
// runs across the output's bufferful.
TEST_F(FilesTest, ChunksReadInOneGoAreTheChunksOfReadUpTo) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // The largest size_t, so that std::min(size, end_at) yields the size when there is no end byte.
  constexpr std::size_t kNoEnd = ~std::size_t{0};
  struct Case {
    std::size_t size;
    std::size_t end_at;  // where a 0x1A is, or kNoEnd
    std::int32_t chunk;
    std::int64_t most;
  };
  const std::int64_t kAll = std::numeric_limits<std::int64_t>::max();
  // The neighbours 2048 and 2047 decide whether chunks may be joined: with the end at 2048 two
  // whole chunks of 1024 lie before it, with 2047 only one does, so ReadChunks must never return
  // several. A `most` of 0 has to behave like 1.
  const std::vector<Case> cases = {
      {0, kNoEnd, 1024, kAll},
      {1000, kNoEnd, 1024, kAll},
      {70000, kNoEnd, 1024, kAll},
      {70000, 2048, 1024, kAll},
      {70000, 2047, 1024, kAll},
      {70000, 65536, 1024, kAll},
      {70000, 65537, 1000, 3},
      {70000, kNoEnd, 1000, 0},
      {3 * kMiB + 5, kNoEnd, 1024, kAll},
      {3 * kMiB + 5, kMiB + 200000, 1024, kAll},
      {3 * kMiB + 5, kNoEnd, 1000, 7},
      {3 * kMiB + 5, 2 * kMiB + 1023, 1024, kAll},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.size) + " bytes, end at " +
                             (c.end_at == kNoEnd ? std::string("none") : std::to_string(c.end_at)) +
                             ", chunks of " + std::to_string(c.chunk) + ", at most " +
                             std::to_string(c.most);
    ByteString all = PatternBytes(c.size);
    if (c.end_at != kNoEnd) all.bytes()[c.end_at] = 0x1A;

    // The chunks one by one, each with the position after it.
    std::vector<std::pair<ByteString, std::int64_t>> one_by_one;
    // The first pass records what single ReadUpTo calls return. The second pass, on a fresh open
    // of the same bytes, is measured against that record.
    const FileNumber in = OpenInputHolding(all);
    while (!AtEndOfFile(in)) {
      const ByteString chunk(ReadUpTo(c.chunk, in));
      one_by_one.emplace_back(chunk, FilePosition(in));
    }
    const std::int64_t end_position = FilePosition(in);
    CloseFile(in);

    const FileNumber again = OpenInputHolding(all);
    const FileNumber out = Open(dir_.Name("out"), FileMode::kOutput);
    ByteString printed;
    std::size_t next = 0;
    bool several = false;
    while (!AtEndOfFile(again)) {
      const std::int64_t before = FilePosition(again);
      const std::span<std::uint8_t> span = ReadChunks(c.chunk, c.most, again);
      const auto chunk = static_cast<std::size_t>(c.chunk);
      // A short last chunk divides to 0 and still counts as one piece. For 70000 bytes in chunks
      // of 1024, 68 chunks cover 69632 bytes and the last piece has 368.
      const std::size_t count = std::max<std::size_t>(1, span.size() / chunk);
      ASSERT_LE(static_cast<std::int64_t>(count), std::max<std::int64_t>(c.most, 1)) << what;
      ASSERT_TRUE(count == 1 || span.size() % chunk == 0) << what;
      several = several || count > 1;
      std::int64_t position = before;
      for (std::size_t i = 0; i < count; ++i) {
        // Fatal, because the lines below index the record with `next`; a surplus piece would read
        // past its end.
        ASSERT_LT(next, one_by_one.size()) << what;
        // A lone piece is taken as it is, since cutting out a full chunk would run past the end of
        // a short one.
        const std::span<std::uint8_t> piece = count == 1 ? span : span.subspan(i * chunk, chunk);
        EXPECT_EQ(ByteString(piece), one_by_one[next].first) << what << ", chunk " << next;
        // The position is advanced by hand, because ReadChunks has already consumed the whole span
        // and FilePosition can't report the places between its chunks.
        position += static_cast<std::int64_t>(piece.size());
        EXPECT_EQ(position, one_by_one[next].second) << what << ", chunk " << next;
        ++next;
      }
      // Changing bytes in place may create a 0x1A (0x4F ^ 0x55), which must reach the file on disk
      // like any other byte.
      for (std::uint8_t& byte : span) byte = static_cast<std::uint8_t>(byte ^ 0x55);
      // The expected bytes are copied at once: the span is only valid until the next operation on
      // the input.
      printed.Append(span);
      PrintToFile(out, span);
    }
    EXPECT_EQ(next, one_by_one.size()) << what;
    EXPECT_EQ(FilePosition(again), end_position) << what;
    // Two whole chunks before the end are handed out together whenever `most` allows it.
    EXPECT_EQ(several,
              c.most >= 2 && std::min(c.size, c.end_at) >= 2u * static_cast<std::size_t>(c.chunk))
        << what;
    // The output may still hold bytes that lie in the input's buffer, so the file is compared only
    // after both are closed.
    CloseAllFiles();
    EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), printed) << what;
    std::filesystem::remove(dir_.path() / "out");
  }
}

TEST_F(FilesTest, ReadBytesOfAChunkHoldingTheEndFailsAndTheNextTestSeesTheEnd) {
  ByteString all = PatternBytes(3000);
  all.bytes()[2047] = 0x1A;
  const FileNumber in = OpenInputHolding(all);
  ByteString chunk;
  ReadBytes(1024, in, chunk);
  // The second chunk covers offsets 1024 to 2047 and its very last byte is the 0x1A. The read gets
  // 1023 of 1024 bytes and fails, leaving the position at 1 + 2047 = 2048.
  EXPECT_EQ(CodeOf([&] { ReadBytes(1024, in, chunk); }), kInputPastEndOfFile);
  EXPECT_EQ(chunk, ByteString(all.bytes().first(1024)));
  EXPECT_TRUE(AtEndOfFile(in));
  EXPECT_EQ(FilePosition(in), 2048);
}

TEST_F(FilesTest, ReadCountsAreChecked) {
  const FileNumber in = OpenInputHolding({1, 2, 3});
  ByteString into{'k'};
  EXPECT_EQ(CodeOf([&] { ReadBytes(-1, in, into); }), kIllegalFunctionCall);
  EXPECT_EQ(CodeOf([&] { ReadUpTo(-1, in); }), kIllegalFunctionCall);
  EXPECT_EQ(into, ByteString{'k'});
  // A count of 0 is valid even so: it succeeds, empties `into` and leaves the position alone.
  EXPECT_EQ(CodeOf([&] { ReadBytes(0, in, into); }), 0);
  EXPECT_EQ(into, ByteString{});
  EXPECT_EQ(FilePosition(in), 1);
}

TEST_F(FilesTest, OperationsOnANumberWithNoFileFailWith52) {
  ByteString into;
  // -1 and 256 lie outside the range, 0 is never given to a file, and the others are usable
  // numbers with nothing open. Closing is the one operation that accepts them all.
  for (const FileNumber number : std::vector<FileNumber>{-1, 0, 1, 7, 255, 256}) {
    EXPECT_EQ(CodeOf([&] { FileLength(number); }), kBadFileNameOrNumber) << number;
    EXPECT_EQ(CodeOf([&] { AtEndOfFile(number); }), kBadFileNameOrNumber) << number;
    EXPECT_EQ(CodeOf([&] { FilePosition(number); }), kBadFileNameOrNumber) << number;
    EXPECT_EQ(CodeOf([&] { ReadBytes(1, number, into); }), kBadFileNameOrNumber) << number;
    EXPECT_EQ(CodeOf([&] { ReadUpTo(1, number); }), kBadFileNameOrNumber) << number;
    EXPECT_EQ(CodeOf([&] { PrintToFile(number, ByteString("x")); }), kBadFileNameOrNumber)
        << number;
    EXPECT_EQ(CodeOf([&] { CloseFile(number); }), 0) << number;
  }
}

TEST_F(FilesTest, AFileIsUsedOnlyInTheModeItWasOpenedIn) {
  const FileNumber in = OpenInputHolding({1});
  const FileNumber out = Open(dir_.Name("out"), FileMode::kOutput);
  ByteString into;
  // The code depends on the operation: printing to an input and testing an output for its end give
  // 54, whereas reading from an output gives 62, the code for reading past the end.
  EXPECT_EQ(CodeOf([&] { PrintToFile(in, ByteString("x")); }), kBadFileMode);
  EXPECT_EQ(CodeOf([&] { ReadBytes(1, out, into); }), kInputPastEndOfFile);
  EXPECT_EQ(CodeOf([&] { ReadUpTo(1, out); }), kInputPastEndOfFile);
  EXPECT_EQ(CodeOf([&] { AtEndOfFile(out); }), kBadFileMode);
}

TEST_F(FilesTest, OpenChecksTheNumberTheNameAndTheRecordLengthInOrder) {
  WriteWholeFile(dir_.path() / "a", {});
  const ByteString a = dir_.Name("a");
  struct Case {
    ByteString name;
    FileNumber number;
    std::int16_t record_length;
    ErrorCode code;
  };
  // Rows with two faults pin the order of the checks. "a*" under number 0 gives 64, so the name is
  // checked before number 0, and LPT1: with record length 0 gives 5, so the record length is
  // checked before the device is refused.
  const std::vector<Case> cases = {
      {a, 256, -1, 52},
      {a, -1, -1, 52},
      {ByteString(), 256, -1, 52},
      {ByteString(), 1, -1, 52},
      {ByteString("a*"), 0, -1, 64},
      {a, 0, -1, 52},
      {a, 1, 0, 5},
      {a, 1, -2, 5},
      {ByteString("LPT1:"), 1, 0, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf([&] { OpenFile(c.name, c.number, c.record_length, FileMode::kInput); }),
              c.code)
        << c.name.view() << " " << c.number << " " << c.record_length;
  }
  EXPECT_EQ(FreeFileNumber(), 1);
  const FileNumber in = Open(a, FileMode::kInput);
  EXPECT_EQ(CodeOf([&] { OpenFile(a, in, kDefaultRecordLength, FileMode::kInput); }),
            kFileAlreadyOpen);
  // Three faults at once: a bad name, a number in use and a record length of 0. The name wins over
  // 55 and 5.
  EXPECT_EQ(CodeOf([&] { OpenFile(ByteString("a?"), in, 0, FileMode::kInput); }), kBadFileName);
}

TEST_F(FilesTest, NameChecks) {
  struct Case {
    ByteString name;
    ErrorCode code;
  };
  const std::vector<Case> cases = {
      {ByteString("A*.TXT"), 64},
      {ByteString("A?.TXT"), 64},
      {ByteString("A\tB"), 64},
      {ByteString{'A', 0x00, 'B'}, 64},
      {ByteString{'A', 0x1F}, 64},
      // Past the system's verbatim prefix the rules hold as before; elsewhere it is no prefix.
      {ByteString("\\\\?\\A*.TXT"), 64},
      {ByteString("\\\\?\\A?.TXT"), 64},
      {ByteString("\\\\?\\UNC\\S\\A?"), 64},
      {ByteString("\\\\?\\A\tB"), 64},
      {ByteString("A\\\\?\\B"), 64},
      {ByteString("//?/A"), 64},
      {ByteString("\\\\?"), 64},
      {ByteString("\\?\\A"), 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf([&] { Open(c.name, FileMode::kInput); }), c.code) << c.name.view();
    EXPECT_EQ(CodeOf([&] { Open(c.name, FileMode::kOutput); }), c.code) << c.name.view();
    EXPECT_EQ(CodeOf([&] { ProbeFile(c.name); }), c.code) << c.name.view();
  }
  EXPECT_EQ(CodeOf([&] { ProbeFile(ByteString()); }), kBadFileNameOrNumber);
}

// A name the system takes as it is (\\?\ in front, also \\?\UNC\) goes to the system: its
// '?' is no wildcard. Whether the system opens it is the host's (the Windows programs' tests
// open such names under wine); here the names are of no file, and the open fails as the system
// answers, never as a bad name.
TEST_F(FilesTest, TheVerbatimPrefixGoesToTheSystem) {
  for (const std::string_view prefix : {"\\\\?\\", "\\\\?\\UNC\\"}) {
    ByteString name(prefix);
    name.Append(dir_.Name("missing").bytes());
    const ErrorCode code = CodeOf([&] { Open(name, FileMode::kInput); });
    EXPECT_NE(code, 0) << name.view();
    EXPECT_NE(code, kBadFileName) << name.view();
  }
}

TEST_F(FilesTest, PrintedBytesEndUpInTheFileExactly) {
  ByteString text = PatternBytes(1024);
  text.bytes()[10] = '\r';
  text.bytes()[11] = '\n';
  // A 0x1A ends an input but means nothing in an output on disk, and the line end above must not
  // be translated either.
  text.bytes()[500] = 0x1A;
  const FileNumber out = Open(dir_.Name("out"), FileMode::kOutput);
  PrintToFile(out, text);
  PrintToFile(out, ByteString{'z'});
  PrintToFile(out, ByteString());
  // 1 + 1024 + 1 + 0: the empty print moves nothing.
  EXPECT_EQ(FilePosition(out), 1026);
  CloseFile(out);
  text.Append(std::uint8_t{'z'});
  EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), text);
}

TEST_F(FilesTest, PrintsOfEverySizeAroundTheBufferAddUpToTheBytesPrinted) {
  const ByteString all = PatternBytes(400000);
  const FileNumber out = Open(dir_.Name("out"), FileMode::kOutput);
  ExpectPrintsAddUp(out, all, 0, {1, 1023, 1024, 65536, 65535, 2, 65537, 131072, 0, 100000});
}

// A chunk printed as ReadUpTo handed it out is left in the input's buffer until it is written
// out. Whatever comes before that (the input reading on into its next bufferful, the input
// closed first, a second output, the same bytes printed again, other bytes printed between, a
// chunk left out, the output's position and length asked), the output holds exactly the bytes
// printed.
TEST_F(FilesTest, AChunkPrintedWhereItLiesReachesTheOutputWhateverComesNext) {
  const ByteString all = PatternBytes(200000);
  const auto first = [&](std::size_t size) { return ByteString(all.bytes().first(size)); };
  struct Case {
    const char* what;
    // Reads from `in`, prints to `out`, closes what it likes; what `out` must then hold.
    std::function<ByteString(FileNumber in, FileNumber out)> steps;
  };
  const std::vector<Case> cases = {
      {"the input reads across its next bufferful",
       [&](FileNumber in, FileNumber out) {
         PrintToFile(out, ReadUpTo(1000, in));
         // This read covers offsets 1000 to 66535 and so crosses the end of the first 65536-byte
         // bufferful. The 1000 bytes printed before it must be moved to the output before the
         // buffer is used again.
         PrintToFile(out, ReadUpTo(65536, in));
         return first(66536);
       }},
      {"the input is closed first",
       [&](FileNumber in, FileNumber out) {
         PrintToFile(out, ReadUpTo(1000, in));
         // The input's buffer goes away here while the output's bytes still lie in it, so the
         // close has to hand them over first.
         CloseFile(in);
         return first(1000);
       }},
      {"every file is closed at once",
       [&](FileNumber in, FileNumber out) {
         PrintToFile(out, ReadUpTo(1000, in));
         CloseAllFiles();
         return first(1000);
       }},
      {"the same bytes are printed twice",
       [&](FileNumber in, FileNumber out) {
         const std::span<std::uint8_t> chunk = ReadUpTo(1000, in);
         PrintToFile(out, chunk);
         // The second print starts where the first one started, not where it ended, so it can't be
         // treated as a continuation of the waiting bytes.
         PrintToFile(out, chunk);
         ByteString twice = first(1000);
         twice.Append(all.bytes().first(1000));
         return twice;
       }},
      {"a second output prints the next bytes",
       [&](FileNumber in, FileNumber out) {
         const FileNumber other = Open(dir_.Name("other"), FileMode::kOutput);
         PrintToFile(out, ReadUpTo(1000, in));
         PrintToFile(other, ReadUpTo(1000, in));
         // By now both outputs have bytes waiting in the same input. This read goes past the
         // bufferful, so each output must keep its own part: `out` the first 1000 bytes, the other
         // one the 71000 after them.
         PrintToFile(other, ReadUpTo(70000, in));
         CloseFile(in);
         CloseFile(other);
         EXPECT_EQ(ReadWholeFile(dir_.path() / "other"),
                   ByteString(all.bytes().subspan(1000, 71000)));
         return first(1000);
       }},
      {"other bytes are printed between",
       [&](FileNumber in, FileNumber out) {
         PrintToFile(out, ReadUpTo(1000, in));
         PrintToFile(out, ByteString("xyz"));
         PrintToFile(out, ReadUpTo(1000, in));
         ByteString expected = first(1000);
         expected.Append(ByteString("xyz"));
         expected.Append(all.bytes().subspan(1000, 1000));
         return expected;
       }},
      {"a chunk is read but not printed, then the next one printed",
       [&](FileNumber in, FileNumber out) {
         PrintToFile(out, ReadUpTo(1000, in));
         // Leaves a gap between the printed chunks. If the output only stretched its waiting range
         // to the new end, bytes 1000 to 1999 would wrongly appear in it.
         ReadUpTo(1000, in);
         PrintToFile(out, ReadUpTo(1000, in));
         ByteString expected = first(1000);
         expected.Append(all.bytes().subspan(2000, 1000));
         return expected;
       }},
      {"the output's position and length are asked",
       [&](FileNumber in, FileNumber out) {
         PrintToFile(out, ReadUpTo(1000, in));
         EXPECT_EQ(FilePosition(out), 1001);
         // The length writes out the waiting chunk in the middle of the run, so the next one has
         // to follow it without being lost or written twice.
         EXPECT_EQ(FileLength(out), 1000);
         PrintToFile(out, ReadUpTo(1000, in));
         EXPECT_EQ(FilePosition(out), 2001);
         return first(2000);
       }},
      {"the driver's chunks, each changed in place",
       [&](FileNumber in, FileNumber out) {
         ByteString expected;
         while (!AtEndOfFile(in)) {
           const std::span<std::uint8_t> chunk = ReadUpTo(1024, in);
           for (std::uint8_t& byte : chunk) byte = static_cast<std::uint8_t>(byte ^ 0x55);
           expected.Append(chunk);
           PrintToFile(out, chunk);
         }
         return expected;
       }},
  };
  for (const Case& c : cases) {
    const FileNumber in = OpenInputHolding(all);
    const FileNumber out = Open(dir_.Name("out"), FileMode::kOutput);
    const ByteString expected = c.steps(in, out);
    CloseAllFiles();
    EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), expected) << c.what;
    std::filesystem::remove(dir_.path() / "out");
  }
}

// Past the first 1 MiB an output on disk is written out a long write at a time (128 KiB on
// POSIX, 512 KiB on Windows): chunk after chunk, then prints larger and smaller than that
// bufferful, add up to the bytes printed.
TEST_F(FilesTest, ALongOutputAddsUpToTheBytesPrinted) {
  const ByteString all = PatternBytes(4 * 1024 * 1024);
  const FileNumber out = Open(dir_.Name("out"), FileMode::kOutput);
  std::size_t at = 0;
  // 2048 prints of 1024 bytes bring the output to 2 MiB, well past the point where the write size
  // changes.
  for (; at < 2 * 1024 * 1024; at += 1024) {
    PrintToFile(out, ByteString(all.bytes().subspan(at, 1024)));
  }
  // 600000 is larger than either long write size, and 524288 is exactly the Windows size and four
  // times the POSIX one. The pieces of 3 and 1 bytes keep the later prints off a bufferful
  // boundary.
  ExpectPrintsAddUp(out, all, at, {600000, 3, 524288, 1, 100000});
}

TEST_F(FilesTest, AnOldOutputIsCutAtTheFirstWriteOutNotAtTheOpen) {
  const ByteString old = PatternBytes(5000);
  WriteWholeFile(dir_.path() / "out", old);
  const FileNumber out = Open(dir_.Name("out"), FileMode::kOutput);
  EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), old);
  PrintToFile(out, ByteString("0123456789"));
  // Ten bytes are far from filling the buffer, so nothing is written out and the old 5000 bytes
  // are still on disk.
  EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), old);
  CloseFile(out);
  // Exactly ten bytes: without the cut, the other 4990 old bytes would remain behind them.
  EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), ByteString("0123456789"));
}

TEST_F(FilesTest, AnOldOutputClosedWithNothingPrintedIsEmpty) {
  WriteWholeFile(dir_.path() / "out", PatternBytes(5000));
  // No write-out happens before the close, so the close itself has to do the cut.
  CloseFile(Open(dir_.Name("out"), FileMode::kOutput));
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "out"), 0u);
}

TEST_F(FilesTest, TheLengthOfAnOutputWritesItOutAndCutsIt) {
  WriteWholeFile(dir_.path() / "out", PatternBytes(5000));
  const FileNumber out = Open(dir_.Name("out"), FileMode::kOutput);
  // Asking for the length counts as the first write-out even with nothing printed, so the old
  // content is gone before the first print.
  EXPECT_EQ(FileLength(out), 0);
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "out"), 0u);
  PrintToFile(out, ByteString("abc"));
  EXPECT_EQ(FileLength(out), 3);
  EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), ByteString("abc"));
  PrintToFile(out, ByteString("de"));
  CloseFile(out);
  // The cut happens once. A second one at the close would lose the "abc" that was already written.
  EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), ByteString("abcde"));
}

TEST_F(FilesTest, AMissingOutputIsCreatedAtTheOpen) {
  const FileNumber out = Open(dir_.Name("new"), FileMode::kOutput);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "new"));
  EXPECT_EQ(FilePosition(out), 1);
  CloseFile(out);
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "new"), 0u);
}

TEST_F(FilesTest, AShortRecordLengthIsTheBufferSize) {
  const ByteString all = PatternBytes(1000);
  WriteWholeFile(dir_.path() / "in", all);
  const FileNumber in = FreeFileNumber();
  // With a buffer of 3 bytes the single read of 1000 has to gather 333 full bufferfuls and one
  // byte more. On the output side the whole text is larger than the buffer.
  OpenFile(dir_.Name("in"), in, 3, FileMode::kInput);
  const FileNumber out = FreeFileNumber();
  OpenFile(dir_.Name("out"), out, 3, FileMode::kOutput);
  const ByteString read = ReadAsTheDriverDoes(in);
  EXPECT_EQ(read, all);
  PrintToFile(out, read);
  CloseFile(out);
  // The calls above were not wrapped in CodeOf, so this catches a failure that any of them left
  // behind.
  EXPECT_EQ(CurrentErrorCode(), 0);
  EXPECT_EQ(ReadWholeFile(dir_.path() / "out"), all);
}

TEST_F(FilesTest, SameFileRuleLeavesTheFileUntouched) {
  const ByteString old = PatternBytes(5000);
  WriteWholeFile(dir_.path() / "a", old);
  const FileNumber in = Open(dir_.Name("a"), FileMode::kInput);
  const FileNumber number = FreeFileNumber();
  EXPECT_EQ(
      CodeOf([&] { OpenFile(dir_.Name("a"), number, kDefaultRecordLength, FileMode::kOutput); }),
      55);
  // The refused open must not keep its number, and the input that was open first must read on
  // undisturbed.
  EXPECT_EQ(FreeFileNumber(), number);
  EXPECT_EQ(CodeOf([&] { CloseFile(number); }), 0);
  EXPECT_EQ(ReadAsTheDriverDoes(in), old);
  EXPECT_EQ(ReadWholeFile(dir_.path() / "a"), old);
}

TEST_F(FilesTest, DifferentFilesOfOneContentAreNotTheSameFile) {
  WriteWholeFile(dir_.path() / "a", ByteString("same"));
  WriteWholeFile(dir_.path() / "b", ByteString("same"));
  Open(dir_.Name("a"), FileMode::kInput);
  // The rule goes by the identity of the file, so equal content under another name is no clash.
  EXPECT_EQ(CodeOf([&] { Open(dir_.Name("b"), FileMode::kOutput); }), 0);
}

TEST_F(FilesTest, ClosingANumberWithNoFileDoesNothing) {
  EXPECT_EQ(CodeOf([] { CloseFile(9); }), 0);
  const FileNumber in = OpenInputHolding({1});
  CloseFile(in);
  EXPECT_EQ(CodeOf([&] { CloseFile(in); }), 0);
}

TEST_F(FilesTest, DeviceTable) {
  struct Case {
    std::string name;
    FileMode mode;
    ErrorCode code;
  };
  // "LPT3:*?" gives 80 and not 64, so a device name is recognised before the rest is searched for
  // wildcards. The lower-case and mixed-case rows show that case doesn't matter.
  const std::vector<Case> cases = {
      {"SCRN:", FileMode::kInput, 54},        {"KYBD:", FileMode::kOutput, 54},
      {"CONS:", FileMode::kInput, 54},        {"cons:", FileMode::kInput, 54},
      {"LPT1:", FileMode::kInput, 80},        {"LPT1:", FileMode::kOutput, 80},
      {"com1:x", FileMode::kInput, 80},       {"Com2:", FileMode::kOutput, 80},
      {"lpt2:", FileMode::kOutput, 80},       {"LPT3:*?", FileMode::kOutput, 80},
      {"pipe:", FileMode::kInput, 80},        {"KYBD:", FileMode::kInput, 0},
      {"kybd:anything", FileMode::kInput, 0}, {"scrn:abc", FileMode::kOutput, 0},
      {"CONS:", FileMode::kOutput, 0},
  };
  for (const Case& c : cases) {
    // A 0 here means that both the open and the close succeeded.
    EXPECT_EQ(CodeOf([&] { CloseFile(Open(ByteString(c.name), c.mode)); }), c.code) << c.name;
    EXPECT_EQ(FreeFileNumber(), 1) << c.name;
  }
}

TEST_F(FilesTest, ADeviceHasNoLengthNoEndAndPositionZero) {
  const FileNumber keyboard = Open(ByteString("KYBD:"), FileMode::kInput);
  const FileNumber screen = Open(ByteString("SCRN:"), FileMode::kOutput);
  const FileNumber console = Open(ByteString("CONS:"), FileMode::kOutput);
  EXPECT_EQ(CodeOf([&] { FileLength(keyboard); }), kIllegalFunctionCall);
  EXPECT_EQ(CodeOf([&] { FileLength(screen); }), kIllegalFunctionCall);
  // CONS: answers with 54 where KYBD: and SCRN: answer with 5, so the devices can't be folded into
  // one case.
  EXPECT_EQ(CodeOf([&] { FileLength(console); }), kBadFileMode);
  EXPECT_EQ(CodeOf([&] { AtEndOfFile(keyboard); }), kIllegalFunctionCall);
  EXPECT_EQ(CodeOf([&] { AtEndOfFile(screen); }), kIllegalFunctionCall);
  EXPECT_EQ(CodeOf([&] { AtEndOfFile(console); }), kBadFileMode);
  EXPECT_EQ(CodeOf([&] { PrintToFile(keyboard, ByteString("x")); }), kBadFileMode);
  EXPECT_EQ(FilePosition(keyboard), 0);
  EXPECT_EQ(FilePosition(screen), 0);
  EXPECT_EQ(FilePosition(console), 0);
  EXPECT_EQ(CodeOf([&] { CloseFile(screen); }), 0);
  // The screen had number 2, between two devices still open, so it is the lowest free number
  // again.
  EXPECT_EQ(FreeFileNumber(), screen);
}

TEST_F(FilesTest, DevicesTakeNoPartInTheSameFileRule) {
  Open(ByteString("KYBD:"), FileMode::kInput);
  EXPECT_EQ(CodeOf([&] { Open(ByteString("KYBD:"), FileMode::kInput); }), 0);
  EXPECT_EQ(CodeOf([&] { Open(ByteString("SCRN:"), FileMode::kOutput); }), 0);
  EXPECT_EQ(CodeOf([&] { Open(ByteString("SCRN:"), FileMode::kOutput); }), 0);
}

TEST_F(FilesTest, ProbeFindsWhatExistsWithoutOpeningIt) {
  WriteWholeFile(dir_.path() / "a", {});
  std::filesystem::create_directory(dir_.path() / "dir");
  struct Case {
    ByteString name;
    ErrorCode code;
  };
  // A missing last part gives 53 but a missing folder gives 76, and so does "a/a", where the
  // would-be folder is a plain file.
  const std::vector<Case> cases = {
      {dir_.Name("a"), 0},          {ByteString("kybd:"), 0},  {dir_.Name("missing"), 53},
      {dir_.Name("missing/a"), 76}, {dir_.Name("a/a"), 76},    {dir_.Name("dir"), 75},
      {ByteString("SCRN:"), 54},    {ByteString("CONS:"), 54}, {ByteString("LPT1:"), 80},
      {ByteString(""), 52},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf([&] { ProbeFile(c.name); }), c.code) << c.name.view();
    // The code given back, without a failure, for every name but the one that is no name.
    if (c.name.empty()) {
      // The empty name still fails instead of returning its code, hence the CodeOf around this
      // call alone.
      EXPECT_EQ(CodeOf([&] { static_cast<void>(ProbeFileCode(c.name)); }), c.code);
    } else {
      EXPECT_EQ(ProbeFileCode(c.name), c.code) << c.name.view();
    }
  }
  EXPECT_EQ(FreeFileNumber(), 1);
}

TEST_F(FilesTest, RelativeNamesAreFoundFromTheCurrentFolder) {
  std::filesystem::current_path(dir_.path());
  WriteWholeFile(dir_.path() / "here", ByteString("x"));
  EXPECT_EQ(CodeOf([] { ProbeFile(ByteString("here")); }), 0);
  EXPECT_EQ(CodeOf([] { ProbeFile(ByteString("gone")); }), kFileNotFound);
  EXPECT_EQ(CodeOf([] { ProbeFile(ByteString("gone/x")); }), kPathNotFound);
  const FileNumber in = Open(ByteString("here"), FileMode::kInput);
  // Another spelling of a file that is open for input is still the same file, so the output is
  // refused.
  EXPECT_EQ(CodeOf([&] { Open(ByteString("./here"), FileMode::kOutput); }), kFileAlreadyOpen);
  CloseFile(in);
}

TEST_F(FilesTest, CloseAllClosesEveryFile) {
  WriteWholeFile(dir_.path() / "a", {});
  Open(dir_.Name("a"), FileMode::kInput);
  const FileNumber out = Open(dir_.Name("b"), FileMode::kOutput);
  // A device among the open files checks that closing them all copes with an entry that has no
  // file on disk.
  Open(ByteString("SCRN:"), FileMode::kOutput);
  PrintToFile(out, ByteString("waiting"));
  CloseAllFiles();
  EXPECT_EQ(CurrentErrorCode(), 0);
  EXPECT_EQ(FreeFileNumber(), 1);
  EXPECT_EQ(ReadWholeFile(dir_.path() / "b"), ByteString("waiting"));
}

}  // namespace
}  // namespace io
