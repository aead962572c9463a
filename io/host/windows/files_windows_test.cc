// The Windows file host on real files, folders, pipes and devices, run under wine: the host
// itself, then the file layer over it. What wine cannot produce (a write-protected, missing or
// unready drive, a full disk, a read-only file as root, a name too long, which wine reports as
// not found) is covered by the table of error numbers alone.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/errors.h"
#include "io/files.h"
#include "io/files_test_helper.h"
#include "io/host/files_host.h"
#include "test_support/files.h"

namespace io::host {
namespace {

// A fresh folder for each test, and the names of files in it as the file layer holds them:
// UTF-8.
class Folder final {
 public:
  // An empty file name still works here: the path then ends in a separator, so its parent_path()
  // is the folder itself. The identity test uses this to learn the folder's own name.
  std::filesystem::path Path(const std::u8string& file) const { return dir_.path() / file; }
  ByteString Name(const std::u8string& file) const {
    const std::u8string name = Path(file).u8string();
    // char8_t text may be viewed through const char*, and passing the size keeps the result
    // independent of a closing zero.
    return ByteString(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  }

 private:
  test_support::TempDir dir_;
};

using test_support::ReadFile;
using test_support::WriteFile;

// The reverse of the casts with which the pipe test makes a FileHandle. Both go through
// std::intptr_t because a HANDLE is a pointer type, and the integer step has to be as wide as a
// pointer.
HANDLE HandleOf(FileHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

// GoogleTest builds a new fixture object for each test, so dir_ starts empty every time and the
// tests may reuse file names.
class WindowsFilesTest : public ::testing::Test {
 protected:
  Folder dir_;
};

TEST_F(WindowsFilesTest, MissingFilesFoldersAndBadNamesFailByKind) {
  std::filesystem::create_directory(dir_.Path(u8"sub"));
  WriteFile(dir_.Path(u8"file.txt"), "x");
  struct Case {
    std::u8string name;
    HostFailure failure;
  };
  // The folder is listed with and without its closing backslash, since both spellings must be told
  // apart from a missing file. For nodir\x.txt it is the folder that is missing, which is a
  // different kind from a missing last name.
  const std::vector<Case> cases = {
      {u8"missing.txt", HostFailure::kNotFound}, {u8"nodir\\x.txt", HostFailure::kPathNotFound},
      {u8"sub", HostFailure::kIsDirectory},      {u8"sub\\", HostFailure::kIsDirectory},
      {u8"a<b.txt", HostFailure::kBadName},
  };
  for (const Case& c : cases) {
    const ByteString name = dir_.Name(c.name);
    EXPECT_EQ(OpenForInput(name).failure, c.failure) << name.view();
    EXPECT_FALSE(OpenForInput(name).ok) << name.view();
    // Opening a missing name for output creates it. That would not be a failure, and the Probe
    // below would then find the file instead of reporting kNotFound.
    if (c.failure != HostFailure::kNotFound) {
      EXPECT_EQ(OpenForOutput(name).failure, c.failure) << name.view();
    }
    EXPECT_EQ(Probe(name).failure, c.failure) << name.view();
  }
  // Bytes that are not UTF-8 name nothing the system could open.
  EXPECT_EQ(OpenForInput(ByteString({0xC0, 'x'})).failure, HostFailure::kBadName);
}

TEST_F(WindowsFilesTest, AnyUnicodeNameOpens) {
  for (const std::u8string file : {u8"файл.txt", u8"日本語.txt", u8"€ and ñ.txt"}) {
    const ByteString name = dir_.Name(file);
    const OpenResult output = OpenForOutput(name);
    // ASSERT, not EXPECT: the steps that follow use the handle, and a failed open has none to give
    // them.
    ASSERT_TRUE(output.ok) << name.view();
    EXPECT_TRUE(Write(output.handle, reinterpret_cast<const std::uint8_t*>("ok"), 2).ok);
    EXPECT_TRUE(Close(output.handle).ok);
    EXPECT_EQ(ReadFile(dir_.Path(file)), "ok");
    EXPECT_TRUE(Probe(name).ok);
  }
}

TEST_F(WindowsFilesTest, OutputKeepsItsBytesUntilCutAndThenHoldsWhatWasWritten) {
  WriteFile(dir_.Path(u8"out.txt"), std::string(5000, 'o'));
  const OpenResult output = OpenForOutput(dir_.Name(u8"out.txt"));
  ASSERT_TRUE(output.ok);
  EXPECT_EQ(output.info.type, FileType::kRegular);
  // Read through a second handle while the output is still open: all 5000 bytes are there, so
  // opening for output alone cuts nothing. Emptying the file is the separate TruncateToEmpty step
  // below.
  EXPECT_EQ(ReadFile(dir_.Path(u8"out.txt")).size(), 5000u);
  ASSERT_TRUE(TruncateToEmpty(output.handle).ok);
  const std::string bytes =
      "A\nB\r\nC\0\xff\x1a"
      "D";
  ASSERT_TRUE(
      Write(output.handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()).ok);
  // Without the cut the old tail would remain behind the new bytes, and the length would be at
  // least 5000.
  EXPECT_EQ(Length(output.handle).count, static_cast<std::int64_t>(bytes.size()));
  ASSERT_TRUE(Close(output.handle).ok);
  EXPECT_EQ(ReadFile(dir_.Path(u8"out.txt")), bytes);
}

TEST_F(WindowsFilesTest, ASecondWriterIsRefusedAndReadersAreNot) {
  const ByteString name = dir_.Name(u8"shared.txt");
  const OpenResult first = OpenForOutput(name);
  ASSERT_TRUE(first.ok);
  // Windows applies share modes to each handle and not to each process, so a second open from this
  // same test is refused just as another program's would be.
  const OpenResult second = OpenForOutput(name);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.failure, HostFailure::kLocked);
  const OpenResult reader = OpenForInput(name);
  ASSERT_TRUE(reader.ok);
  EXPECT_TRUE(Probe(name).ok);
  // Both handles have to be closed before the exclusive open below: it asks for share mode 0,
  // which the system refuses while another handle has the file open for reading or writing.
  EXPECT_TRUE(Close(reader.handle).ok);
  EXPECT_TRUE(Close(first.handle).ok);

  // A program that holds the file for itself alone refuses the readers too.
  const HANDLE exclusive = ::CreateFileW(dir_.Path(u8"shared.txt").c_str(), GENERIC_READ, 0,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForInput(name).failure, HostFailure::kLocked);
  EXPECT_EQ(OpenForOutput(name).failure, HostFailure::kLocked);
  ::CloseHandle(exclusive);
}

TEST_F(WindowsFilesTest, OneFileHasOneIdentityUnderEveryName) {
  WriteFile(dir_.Path(u8"a.txt"), "a");
  WriteFile(dir_.Path(u8"copy.txt"), "a");
  // A hard link is a second directory entry for the same file, so an identity worked out from the
  // name would differ here.
  std::filesystem::create_hard_link(dir_.Path(u8"a.txt"), dir_.Path(u8"link.txt"));
  const FileIdentity a = Probe(dir_.Name(u8"a.txt")).info.identity;
  EXPECT_EQ(Probe(dir_.Name(u8"A.TXT")).info.identity, a);
  EXPECT_EQ(Probe(dir_.Name(u8"link.txt")).info.identity, a);
  // Leaves the folder and comes back in by name: for a folder t1 the name ends in t1\..\t1\a.txt.
  // The spelling is new, the file is the same.
  EXPECT_EQ(
      Probe(dir_.Name(u8"..\\" + dir_.Path(u8"").parent_path().filename().u8string() + u8"\\a.txt"))
          .info.identity,
      a);
  // Equal contents do not make equal identities: copy.txt holds the same single byte as a.txt.
  EXPECT_NE(Probe(dir_.Name(u8"copy.txt")).info.identity, a);
  const OpenResult input = OpenForInput(dir_.Name(u8"link.txt"));
  ASSERT_TRUE(input.ok);
  // The identity taken from an open handle has to equal the one Probe gives, or the two could not
  // be compared.
  EXPECT_EQ(input.info.identity, a);
  Close(input.handle);
}

TEST_F(WindowsFilesTest, LengthsAndPositionsBeyondFourGibibytes) {
  // 5 * 2^30 = 5368709120, above 2^32 = 4294967296, so a length cut to 32 bits would come out as
  // 1073741824. The shift is done in 64 bits because the result does not fit an int.
  const std::int64_t size = std::int64_t{5} << 30;
  {
    // Share mode 0 keeps every other open out, so this handle is closed at the end of the block,
    // before OpenForInput.
    const HANDLE file = ::CreateFileW(dir_.Path(u8"big").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at{};
    // One byte written at offset size - 1 makes the file exactly `size` long without writing the
    // gigabytes before it.
    at.QuadPart = size - 1;
    ASSERT_TRUE(::SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, "z", 1, &written, nullptr));
    ::CloseHandle(file);
  }
  const OpenResult input = OpenForInput(dir_.Name(u8"big"));
  ASSERT_TRUE(input.ok);
  EXPECT_EQ(Length(input.handle).count, size);
  LARGE_INTEGER at{};
  at.QuadPart = size - 1;
  // The host's handle is the system's own, so the system call moves the position that the next
  // Read starts from.
  ASSERT_TRUE(::SetFilePointerEx(HandleOf(input.handle), at, nullptr, FILE_BEGIN));
  std::uint8_t byte = 0;
  const CountResult read = Read(input.handle, &byte, 1);
  EXPECT_EQ(read.count, 1);
  EXPECT_EQ(byte, 'z');
  // The length is asked without moving the position.
  EXPECT_EQ(Length(input.handle).count, size);
  // The read above took the last byte, so the position is at the end and the count is 0. Had
  // Length left the position anywhere earlier, a byte would come back.
  EXPECT_EQ(Read(input.handle, &byte, 1).count, 0);
  Close(input.handle);
}

TEST_F(WindowsFilesTest, APipeEndsWhenItsWriterHasGoneAndRefusesWritesWithoutAReader) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  const auto reader = static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(read_end));
  const auto writer = static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(write_end));
  // Two bytes fit in the pipe's buffer, so the write returns though nobody is reading yet. A write
  // that filled the pipe would block this single thread for good.
  ASSERT_TRUE(Write(writer, reinterpret_cast<const std::uint8_t*>("xy"), 2).ok);
  ASSERT_TRUE(Close(writer).ok);
  std::uint8_t bytes[4] = {};
  // Bytes sent before the writer closed are still delivered: 2 of the 4 asked for. Only the next
  // read meets the end, and it is a success with count 0, like the end of a file.
  EXPECT_EQ(Read(reader, bytes, sizeof bytes).count, 2);
  const CountResult end = Read(reader, bytes, sizeof bytes);
  EXPECT_TRUE(end.ok);
  EXPECT_EQ(end.count, 0);
  Close(reader);

  // The first pair of handles is closed by now, so the variables can take a new pipe.
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  ::CloseHandle(read_end);
  const Status refused = Write(static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(write_end)),
                               reinterpret_cast<const std::uint8_t*>("xy"), 2);
  EXPECT_FALSE(refused.ok);
  // A pipe whose other end has gone is an ordinary end for a reader but a failure for a writer,
  // whose bytes would be lost.
  EXPECT_EQ(refused.failure, HostFailure::kBrokenPipe);
  ::CloseHandle(write_end);
}

TEST_F(WindowsFilesTest, TheSystemsOwnDevicesOpenAsCharacterDevices) {
  const OpenResult null_device = OpenForOutput(ByteString("NUL"));
  ASSERT_TRUE(null_device.ok);
  EXPECT_EQ(null_device.info.type, FileType::kCharacterDevice);
  EXPECT_TRUE(Write(null_device.handle, reinterpret_cast<const std::uint8_t*>("gone"), 4).ok);
  EXPECT_TRUE(Close(null_device.handle).ok);
  // Lower case on purpose: the system matches its device names without regard to case.
  const OpenResult input = OpenForInput(ByteString("nul"));
  ASSERT_TRUE(input.ok);
  EXPECT_EQ(input.info.type, FileType::kCharacterDevice);
  std::uint8_t byte = 0;
  EXPECT_EQ(Read(input.handle, &byte, 1).count, 0);
  Close(input.handle);
}

// The file layer over the Windows host.
class WindowsFileLayerTest : public ::testing::Test {
 protected:
  // Runs before dir_ is destroyed, also after a failed ASSERT. The open files belong to the layer
  // and not to the fixture, so one left open would keep its number, and later tests that expect
  // FreeFileNumber() to be 1 would fail.
  void TearDown() override {
    io::testing::CodeOf([] { CloseAllFiles(); });
  }
  static FileNumber Open(const ByteString& name, FileMode mode) {
    const FileNumber number = FreeFileNumber();
    OpenFile(name, number, kDefaultRecordLength, mode);
    return number;
  }

  Folder dir_;
  ContinueOnError guard_;  // every failure below comes back as a code
};

using io::testing::CodeOf;

TEST_F(WindowsFileLayerTest, NamesTheSystemRefusesAre64) {
  for (const std::u8string file : {u8"a<b.txt", u8"a>b", u8"a|b", u8"a\"b"}) {
    const ByteString name = dir_.Name(file);
    EXPECT_EQ(CodeOf([&] { Open(name, FileMode::kInput); }), kBadFileName) << name.view();
    EXPECT_EQ(CodeOf([&] { Open(name, FileMode::kOutput); }), kBadFileName) << name.view();
    EXPECT_EQ(CodeOf([&] { ProbeFile(name); }), kBadFileName) << name.view();
  }
}

TEST_F(WindowsFileLayerTest, NamesMatchWithoutRegardToCase) {
  WriteFile(dir_.Path(u8"Mixed.txt"), "text");
  const FileNumber in = Open(dir_.Name(u8"MIXED.TXT"), FileMode::kInput);
  EXPECT_EQ(CurrentErrorCode(), 0);
  // The spelling differs from the one used to open the file and from the one on disk, yet the
  // layer finds that the file is already open under `in`.
  EXPECT_EQ(CodeOf([&] { Open(dir_.Name(u8"mixed.txt"), FileMode::kOutput); }), kFileAlreadyOpen);
  CloseFile(in);
  // Long names stay long: nothing is cut to eight and three.
  const FileNumber out = Open(dir_.Name(u8"longer than eight.and three"), FileMode::kOutput);
  PrintToFile(out, ByteString("x"));
  CloseFile(out);
  EXPECT_EQ(ReadFile(dir_.Path(u8"longer than eight.and three")), "x");
}

TEST_F(WindowsFileLayerTest, AFileAnotherProgramHoldsIs70AndStaysAsItWas) {
  WriteFile(dir_.Path(u8"held.txt"), "kept");
  // FILE_SHARE_READ lets other readers in and keeps writers out, which is why the output open
  // fails below while the input open succeeds.
  const HANDLE held = ::CreateFileW(dir_.Path(u8"held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CodeOf([&] { Open(dir_.Name(u8"held.txt"), FileMode::kOutput); }), kPermissionDenied);
  // The refused open has not used up its number: 1 is free again.
  EXPECT_EQ(FreeFileNumber(), 1);
  // It may still be read beside the other reader.
  EXPECT_EQ(CodeOf([&] { CloseFile(Open(dir_.Name(u8"held.txt"), FileMode::kInput)); }), 0);
  ::CloseHandle(held);
  EXPECT_EQ(ReadFile(dir_.Path(u8"held.txt")), "kept");
}

TEST_F(WindowsFileLayerTest, OpenFailuresMapToTheirCodes) {
  std::filesystem::create_directory(dir_.Path(u8"dir"));
  WriteFile(dir_.Path(u8"file"), "");
  struct Case {
    std::u8string file;
    ErrorCode input;
    ErrorCode output;
  };
  // A missing file opened for output gives 0 because the open creates it. In file\a an ordinary
  // file stands where a folder is needed, which counts as a missing path.
  const std::vector<Case> cases = {
      {u8"missing", kFileNotFound, 0},
      {u8"missing_dir\\a", kPathNotFound, kPathNotFound},
      {u8"file\\a", kPathNotFound, kPathNotFound},
      {u8"dir", kPathFileAccessError, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    const ByteString name = dir_.Name(c.file);
    // Input goes before output: the output open creates `missing`, and an input open after it
    // would succeed.
    EXPECT_EQ(CodeOf([&] { Open(name, FileMode::kInput); }), c.input) << name.view();
    // CloseFile is reached when the open succeeds, so number 1 is free afterwards in both cases.
    EXPECT_EQ(CodeOf([&] { CloseFile(Open(name, FileMode::kOutput)); }), c.output) << name.view();
    EXPECT_EQ(FreeFileNumber(), 1) << name.view();
  }
  // A drive letter with no drive behind it (wine maps only C: and Z: here).
  const ByteString no_drive("Q:\\x.txt");
  // Checks the premise first: if Q: did exist, the codes below would be about a missing file and
  // not a missing drive.
  ASSERT_EQ(::GetDriveTypeW(L"Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  EXPECT_EQ(CodeOf([&] { Open(no_drive, FileMode::kInput); }), kDeviceUnavailable);
  EXPECT_EQ(CodeOf([&] { Open(no_drive, FileMode::kOutput); }), kDeviceUnavailable);
  EXPECT_EQ(CodeOf([&] { ProbeFile(no_drive); }), kDeviceUnavailable);
}

TEST_F(WindowsFileLayerTest, TheSystemsDevicesAreOpenedAsTheSystemOpensThem) {
  // NUL takes every byte and has no length and no 0x1A end; CON would be the console.
  const FileNumber out = Open(ByteString("NUL"), FileMode::kOutput);
  PrintToFile(out, ByteString("gone\x1a"));
  EXPECT_EQ(FileLength(out), kUnknownLength);
  CloseFile(out);
  const FileNumber in = Open(ByteString("nul"), FileMode::kInput);
  EXPECT_TRUE(AtEndOfFile(in));
  CloseFile(in);
  EXPECT_EQ(CurrentErrorCode(), 0);
  // The layer's own devices come first.
  const FileNumber screen = Open(ByteString("scrn:"), FileMode::kOutput);
  EXPECT_EQ(CurrentErrorCode(), 0);
  CloseFile(screen);
  // LPT1: is also a device name of Windows, but the layer answers for it with its own code.
  EXPECT_EQ(CodeOf([] { Open(ByteString("LPT1:"), FileMode::kOutput); }), kFeatureRemoved);
}

}  // namespace
}  // namespace io::host
