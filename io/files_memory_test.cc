// The file layer when an allocation fails, each of OpenFile's allocations in turn. The kernel's
// memory limit cannot aim at one small allocation (the record of an open file), so this test
// replaces operator new with one that fails on request: the only fake here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "io/errors.h"
#include "io/files.h"
#include "io/files_test_helper.h"

namespace {

// The allocations still to succeed before one fails; -1: none fails.
int allocations_before_failure = -1;

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_before_failure == 0) {
    allocations_before_failure = -1;
    throw std::bad_alloc();
  }
  if (allocations_before_failure > 0) --allocations_before_failure;
  if (void* bytes = std::malloc(size == 0 ? 1 : size)) return bytes;
  throw std::bad_alloc();
}

void operator delete(void* bytes) noexcept { std::free(bytes); }
void operator delete(void* bytes, std::size_t) noexcept { std::free(bytes); }

namespace io {
namespace {

using testing::CodeOf;
using testing::TempDir;

// Each allocation of an open failing in turn, from the first on, until the open gets through
// with none failing: every failure is 7 under the guard, leaves no record (the number stays
// free) and makes no file; the open that succeeds opens.
TEST(FilesMemoryTest, EveryAllocationOfAnOpenThatFailsIs7AndMakesNoFile) {
  TempDir dir;
  testing::WriteWholeFile(dir.path() / "in", ByteString("text"));
  for (const FileMode mode : {FileMode::kInput, FileMode::kOutput}) {
    const ByteString name = dir.Name(mode == FileMode::kInput ? "in" : "new output");
    int failures = 0;
    for (int before = 0;; ++before) {
      SCOPED_TRACE("allocation " + std::to_string(before + 1) + " fails");
      ASSERT_LT(before, 100) << "an open that never stops allocating";
      allocations_before_failure = before;
      const ErrorCode code = CodeOf([&] { OpenFile(name, 1, kDefaultRecordLength, mode); });
      const bool none_failed = allocations_before_failure != -1;
      allocations_before_failure = -1;
      if (none_failed) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(FreeFileNumber(), 2);
        EXPECT_EQ(CodeOf([] { CloseFile(1); }), 0);
        break;
      }
      ++failures;
      EXPECT_EQ(code, kOutOfMemory);
      EXPECT_EQ(FreeFileNumber(), 1);
      if (mode == FileMode::kOutput) {
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "new output"));
      }
    }
    // At least the record itself is allocated.
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
}  // namespace io
