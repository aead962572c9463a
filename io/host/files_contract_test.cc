// What every host's files must do, through the host interface itself (files_host.h): one source,
// built for the host in use. What only one host has (links, permissions, its error numbers) is
// tested in that host's folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "io/byte_string.h"
#include "io/host/files_contract_support.h"
#include "io/host/files_host.h"
#include "test_support/files.h"

namespace io::host {
namespace {

namespace fs = std::filesystem;

// A fresh folder for each test, removed with everything in it.
class FilesContractTest : public ::testing::Test {
 protected:
  ByteString Name(const fs::path& relative) const { return ByteString((dir_ / relative).string()); }

  void WriteFile(const fs::path& relative, const std::string& bytes) const {
    test_support::WriteFile(dir_ / relative, bytes);
  }

  std::string ReadFile(const fs::path& relative) const {
    return test_support::ReadFile(dir_ / relative);
  }

  test_support::TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

TEST_F(FilesContractTest, AMissingFileIsNotFound) {
  EXPECT_EQ(Probe(Name("missing")).failure, HostFailure::kNotFound);
  const OpenResult opened = OpenForInput(Name("missing"));
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.failure, HostFailure::kNotFound);
}

TEST_F(FilesContractTest, AMissingFolderIsPathNotFound) {
  const ByteString name = Name(fs::path("missing") / "file");
  for (const OpenResult& result : {Probe(name), OpenForInput(name), OpenForOutput(name)}) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, HostFailure::kPathNotFound);
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(FilesContractTest, AFolderIsNoFileForAnyCall) {
  fs::create_directory(dir_ / "folder");
  const ByteString name = Name("folder");
  for (const OpenResult& result : {Probe(name), OpenForInput(name), OpenForOutput(name)}) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, HostFailure::kIsDirectory);
  }
}

// An output made only new takes no name that is there, and leaves what is there as it was.
TEST_F(FilesContractTest, AnOutputMadeOnlyNewTakesNoNameThatIsThere) {
  WriteFile("old", "old bytes");
  fs::create_directory(dir_ / "folder");
  const OpenResult taken = OpenForOutput(Name("old"), Creation::kCreateOnly);
  EXPECT_FALSE(taken.ok);
  EXPECT_EQ(taken.failure, HostFailure::kExists);
  EXPECT_EQ(ReadFile("old"), "old bytes");
  const OpenResult folder = OpenForOutput(Name("folder"), Creation::kCreateOnly);
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(folder.failure, HostFailure::kIsDirectory);
  const OpenResult created = OpenForOutput(Name("new"), Creation::kCreateOnly);
  ASSERT_TRUE(created.ok);
  EXPECT_EQ(created.info.type, FileType::kRegular);
  EXPECT_TRUE(Close(created.handle).ok);
  EXPECT_EQ(ReadFile("new"), "");
}

TEST_F(FilesContractTest, OutputIsCreatedWhenMissingAndCutOnlyWhenAsked) {
  OpenResult created = OpenForOutput(Name("new"));
  ASSERT_TRUE(created.ok);
  EXPECT_EQ(created.info.type, FileType::kRegular);
  EXPECT_TRUE(Close(created.handle).ok);
  EXPECT_TRUE(fs::exists(dir_ / "new"));
  EXPECT_EQ(fs::file_size(dir_ / "new"), 0u);

  WriteFile("old", "old bytes");
  const OpenResult old = OpenForOutput(Name("old"));
  ASSERT_TRUE(old.ok);
  const CountResult length = Length(old.handle);
  ASSERT_TRUE(length.ok);
  EXPECT_EQ(length.count, 9);  // the open cut nothing
  EXPECT_EQ(ReadFile("old"), "old bytes");
  EXPECT_TRUE(TruncateToEmpty(old.handle).ok);
  EXPECT_EQ(Length(old.handle).count, 0);
  const std::string bytes = "new";
  EXPECT_TRUE(
      Write(old.handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()).ok);
  EXPECT_TRUE(Close(old.handle).ok);
  EXPECT_EQ(ReadFile("old"), "new");
}

// Space preallocated for an output changes neither its length nor its bytes: not when it is
// preallocated, not when bytes are written into it, not when what lies past the end is
// released. (Whether the host preallocates any is its own: POSIX does here; wine preallocates
// nothing and has nothing to release, and the run then asks for neither.)
TEST_F(FilesContractTest, PreallocatedSpaceLeavesTheFileAsWritten) {
  const OpenResult opened = OpenForOutput(Name("out"));
  ASSERT_TRUE(opened.ok);
  const std::string start = "start";
  ASSERT_TRUE(
      Write(opened.handle, reinterpret_cast<const std::uint8_t*>(start.data()), start.size()).ok);
  const bool preallocated = Preallocate(opened.handle, 5, 8 * 1024 * 1024);
  EXPECT_EQ(Length(opened.handle).count, 5);
  EXPECT_EQ(ReadFile("out"), "start");
  const std::string end = " and end";
  ASSERT_TRUE(
      Write(opened.handle, reinterpret_cast<const std::uint8_t*>(end.data()), end.size()).ok);
  EXPECT_EQ(Length(opened.handle).count, 13);
  if (preallocated) {
    EXPECT_TRUE(ReleasePreallocation(opened.handle).ok);
  }
  EXPECT_EQ(Length(opened.handle).count, 13);
  EXPECT_TRUE(Close(opened.handle).ok);
  EXPECT_EQ(ReadFile("out"), "start and end");
}

TEST_F(FilesContractTest, OneFileThroughTwoNamesHasOneIdentity) {
  WriteFile("a", "same");
  WriteFile("b", "same");
  fs::create_directory(dir_ / "sub");
  const OpenResult direct = Probe(Name("a"));
  const OpenResult roundabout = Probe(Name(fs::path("sub") / ".." / "a"));
  const OpenResult other = Probe(Name("b"));
  ASSERT_TRUE(direct.ok && roundabout.ok && other.ok);
  EXPECT_EQ(direct.info.identity, roundabout.info.identity);
  EXPECT_NE(direct.info.identity, other.info.identity);

  const OpenResult opened = OpenForInput(Name(fs::path("sub") / ".." / "a"));
  ASSERT_TRUE(opened.ok);
  EXPECT_EQ(opened.info.identity, direct.info.identity);
  EXPECT_TRUE(Close(opened.handle).ok);
}

// A disk file's length and times, from its open handle and from a probe of its name alike: one
// file gives the same under every name, and a write changes its length.
TEST_F(FilesContractTest, AFileGivesItsLengthAndTimesUnderEveryName) {
  WriteFile("a", "seven b");
  fs::create_directory(dir_ / "sub");
  const OpenResult probed = Probe(Name("a"));
  const OpenResult opened = OpenForInput(Name(fs::path("sub") / ".." / "a"));
  ASSERT_TRUE(probed.ok && opened.ok);
  EXPECT_EQ(opened.info.length, 7);
  EXPECT_EQ(probed.info.length, 7);
  EXPECT_NE(opened.info.modified, 0);
  EXPECT_EQ(opened.info.modified, probed.info.modified);
  EXPECT_EQ(opened.info.changed, probed.info.changed);
  EXPECT_TRUE(Close(opened.handle).ok);

  const OpenResult output = OpenForOutput(Name("a"));
  ASSERT_TRUE(output.ok);
  const std::vector<std::uint8_t> more(5, 'x');
  ASSERT_TRUE(TruncateToEmpty(output.handle).ok);
  ASSERT_TRUE(Write(output.handle, more.data(), more.size()).ok);
  EXPECT_TRUE(Close(output.handle).ok);
  EXPECT_EQ(Probe(Name("a")).info.length, 5);
}

// The flush of an output on disk, after its write-back was started: its bytes stay as written;
// the folder of a file made new is flushed by the file's name, also when that folder has gone.
TEST_F(FilesContractTest, AFlushedOutputKeepsItsBytesAndItsFolderEntry) {
  const OpenResult created = OpenForOutput(Name("new"), Creation::kCreateOnly);
  ASSERT_TRUE(created.ok);
  const std::vector<std::uint8_t> bytes(100000, 'k');
  ASSERT_TRUE(Write(created.handle, bytes.data(), bytes.size()).ok);
  StartWriteBack(created.handle, 0, 100000);
  EXPECT_TRUE(Flush(created.handle).ok);
  EXPECT_TRUE(Close(created.handle).ok);
  EXPECT_TRUE(FlushFolderOf(Name("new")).ok);
  EXPECT_EQ(ReadFile("new"), std::string(100000, 'k'));
  EXPECT_TRUE(FlushFolderOf(Name(fs::path("gone") / "new")).ok);
}

TEST_F(FilesContractTest, LengthsPastFourGibibytes) {
  constexpr std::uintmax_t kLength = (std::uintmax_t{5} << 30) + 3;
  WriteFile("large", "start");
  std::error_code error;
  fs::resize_file(dir_ / "large", kLength, error);
  if (error) GTEST_SKIP() << "this file system cannot hold a file of 5 GiB: " << error.message();
  const OpenResult opened = OpenForInput(Name("large"));
  ASSERT_TRUE(opened.ok);
  const CountResult length = Length(opened.handle);
  ASSERT_TRUE(length.ok);
  EXPECT_EQ(length.count, static_cast<std::int64_t>(kLength));
  std::uint8_t first[5] = {};
  const CountResult read = Read(opened.handle, first, sizeof first);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 5),
            "start");  // Length kept the place
  EXPECT_TRUE(Close(opened.handle).ok);
}

TEST_F(FilesContractTest, ReadingGivesEveryByteAndThenTheEnd) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 7 + i / 251) % 256);
  WriteFile("in", bytes);
  const OpenResult opened = OpenForInput(Name("in"));
  ASSERT_TRUE(opened.ok);
  std::string read_back;
  for (;;) {
    std::uint8_t chunk[4096];
    const CountResult read = Read(opened.handle, chunk, sizeof chunk);
    ASSERT_TRUE(read.ok);
    if (read.count == 0) break;
    read_back.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(read.count));
  }
  EXPECT_EQ(read_back, bytes);
  std::uint8_t more[1];
  const CountResult again = Read(opened.handle, more, 1);
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.count, 0);  // the end stays the end
  EXPECT_TRUE(Close(opened.handle).ok);
}

// The search of a bufferful for the byte that ends an input: the first of several, at every
// place around the blocks a search may test whole, or none.
TEST(FindByteTest, FindsTheFirstOfTheByteOrNone) {
  constexpr std::size_t kSize = 1100;
  std::vector<std::uint8_t> bytes(kSize + 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(0x1B + i % 200);  // never 0x1A
  }
  bytes[kSize] = 0x1A;  // just past the searched bytes: never found
  EXPECT_EQ(FindByte(bytes.data(), kSize, 0x1A), kSize);
  EXPECT_EQ(FindByte(bytes.data(), 0, 0x1A), 0u);
  for (std::size_t at = 0; at < kSize; ++at) {
    std::vector<std::uint8_t> with = bytes;
    with[at] = 0x1A;
    if (at + 300 < kSize) with[at + 300] = 0x1A;
    ASSERT_EQ(FindByte(with.data(), kSize, 0x1A), at) << at;
    ASSERT_EQ(FindByte(with.data(), at, 0x1A), at) << at;
    ASSERT_EQ(FindByte(with.data() + 1, kSize - 1, 0x1A), at == 0 ? 299u : at - 1) << at;
  }
  EXPECT_EQ(FindByte(bytes.data(), kSize, 0x1B), 0u);
}

TEST_F(FilesContractTest, AWriteThatDoesNotFitIsAFailureNeverAPartialSuccess) {
  const ByteString name = Name("limited");
  const std::optional<int> outcome = testing::RunWithFileSizeLimit(1000, [&] {
    const OpenResult opened = OpenForOutput(name);
    if (!opened.ok) return 1;
    const std::string bytes(5000, 'x');
    const Status written =
        Write(opened.handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    Close(opened.handle);
    if (written.ok) return 2;
    const bool disk_full = written.failure == HostFailure::kNoSpace ||
                           written.failure == HostFailure::kFileTooBig ||
                           written.failure == HostFailure::kShortWrite;
    return disk_full ? 0 : 3;
  });
  if (!outcome) GTEST_SKIP() << "this host cannot limit the size of a file";
  EXPECT_EQ(*outcome, 0);
  EXPECT_LE(fs::file_size(dir_ / "limited"), 1000u);
}

}  // namespace
}  // namespace io::host
