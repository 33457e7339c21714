/*
 * Exercises the free functions that work on paths and raw Win32 handles: reading a whole file into
 * one buffer, opening by mode and querying a pending delete. Failures of the first two show in the
 * return value and in the thread's last error, which the tests read before making another Win32
 * call of their own.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sync/fs/util/Handle.h"
#include "tests/support/ScratchFolder.h"

namespace {

class ReadWholeFileTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
};

TEST_F(ReadWholeFileTest, ReadsTheFileWithATrailingNul) {
  const std::wstring path = scratch / L"text.txt";
  // The explicit length keeps the embedded NUL: 4 + 1 + 3 = 8 bytes. Without it the string would
  // end after "line", and a size found by searching for the NUL would go unnoticed.
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, std::string("line\0two", 8)));
  size_t size = 99;
  char* bytes = ReadWholeFile(path, &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::string(bytes, size), std::string("line\0two", 8));
  // The buffer holds size + 1 bytes; the added NUL is not part of the reported size.
  EXPECT_EQ(bytes[size], '\0');
  // The caller owns the buffer and releases it with free, not delete.
  std::free(bytes);
}

TEST_F(ReadWholeFileTest, EmptyFileGivesOneNulByte) {
  const std::wstring path = scratch / L"empty.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, ""));
  size_t size = 99;
  char* bytes = ReadWholeFile(path, &size);
  // An empty file and a failure both report size 0, so only the pointer tells them apart.
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(bytes[0], '\0');
  std::free(bytes);
}

TEST_F(ReadWholeFileTest, MissingFileGivesNull) {
  size_t size = 99;
  EXPECT_EQ(ReadWholeFile(scratch / L"missing.txt", &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Sparse files: their size costs no disk space. One read moves at most
// 0xFFFFFFFF bytes, and a 32-bit process cannot add the NUL after that
// many: size + 1 would wrap to 0.
TEST_F(ReadWholeFileTest, RefusesFilesItCannotHold) {
  // Cut to 32 bits these sizes become 0 and 1, so a reader that narrowed them would return an
  // empty or one-byte buffer instead of failing.
  std::vector<uint64_t> sizes = {0x100000000ull, 0x100000001ull};
  if (sizeof(void*) == 4) sizes.push_back(0xFFFFFFFFull);
  for (uint64_t fileSize : sizes) {
    SCOPED_TRACE(fileSize);
    const std::wstring path = scratch / L"huge.bin";
    ASSERT_TRUE(ScratchFolder::MakeSizedFile(path, fileSize));
    size_t size = 99;
    EXPECT_EQ(ReadWholeFile(path, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
  }
}

class OpenWithModeTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
};

TEST_F(OpenWithModeTest, DispositionsFollowTheTable) {
  const std::wstring existing = scratch / L"existing.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(existing, "abc"));
  // An error field counts only where its open fails; the 0 beside a successful open is never
  // compared.
  struct Case {
    OpenMode mode;
    bool existingOpens;
    DWORD existingError;
    bool missingOpens;
    DWORD missingError;
    bool writable;
  };
  const Case cases[] = {
      {OpenMode::Read, true, 0, false, ERROR_FILE_NOT_FOUND, false},
      {OpenMode::ReadWrite, true, 0, true, 0, true},
      {OpenMode::CreateAlways, true, 0, true, 0, true},
      {OpenMode::QueryOnly, true, 0, false, ERROR_FILE_NOT_FOUND, false},
      {OpenMode::Append, true, 0, true, 0, true},
      {OpenMode::ReadWriteExisting, true, 0, false, ERROR_FILE_NOT_FOUND, true},
      {OpenMode::CreateNew, false, ERROR_FILE_EXISTS, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(IsWritableMode(c.mode), c.writable);
    // Each mode gets its own name because some modes create the file. With a shared name, the file
    // left by ReadWrite would let QueryOnly succeed where ERROR_FILE_NOT_FOUND is expected.
    const std::wstring missing = scratch / (L"missing" + std::to_wstring(static_cast<int>(c.mode)));
    for (bool onExisting : {true, false}) {
      HANDLE handle = OpenWithMode(onExisting ? existing : missing, c.mode, false, 0, 0);
      const bool opens = onExisting ? c.existingOpens : c.missingOpens;
      EXPECT_EQ(handle != INVALID_HANDLE_VALUE, opens) << (onExisting ? "existing" : "missing");
      if (handle != INVALID_HANDLE_VALUE) {
        // A handle left open could make a later mode fail on the same file with a sharing
        // violation.
        CloseHandle(handle);
      } else {
        EXPECT_EQ(GetLastError(), onExisting ? c.existingError : c.missingError);
      }
    }
  }
  EXPECT_FALSE(IsWritableMode(-1));
  EXPECT_FALSE(IsWritableMode(7));
}

TEST_F(OpenWithModeTest, ModesWithBackupSemanticsOpenFolders) {
  const std::wstring folder = scratch / L"dir";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  HANDLE handle = OpenWithMode(folder, OpenMode::QueryOnly, false, 0, 0);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = OpenWithMode(folder, OpenMode::Read, false, 0, 0);
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
}

TEST_F(OpenWithModeTest, ExtraAccessIsAdded) {
  const std::wstring path = scratch / L"f.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "abc"));
  // The last argument adds to the access the mode asks for. Read alone gives no write access, so
  // the WriteFile below succeeds only through it.
  HANDLE handle = OpenWithMode(path, OpenMode::Read, false, 0, GENERIC_WRITE);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(handle, "X", 1, &written, nullptr));
  CloseHandle(handle);
}

TEST_F(OpenWithModeTest, ValueOutsideTheTableOpensNothing) {
  // No f.txt exists here either, so ERROR_INVALID_PARAMETER rather than ERROR_FILE_NOT_FOUND shows
  // that the mode was what got refused.
  HANDLE handle = OpenWithMode(scratch / L"f.txt", static_cast<OpenMode>(7), false, 0, 0);
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(IsDeletePendingTest, InvalidHandleIsNotPending) {
  EXPECT_FALSE(IsDeletePending(INVALID_HANDLE_VALUE));
  // False therefore means "not known to be pending" and does not prove that the handle is usable.
  EXPECT_FALSE(IsDeletePending(nullptr)) << "a failed query answers false";
}

}  // namespace
