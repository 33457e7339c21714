/*
 * Runs a folder handle against real directories, which each test makes inside the scratch folder
 * of its own fixture object, so that no test sees another's items. The return value of a call is
 * compared with the state left on disk and with the code kept in lastError. Deletion and creation
 * work from the path of a handle that is never opened; only the other tests open one.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "sync/fs/util/Handle.h"
#include "tests/support/ScratchFolder.h"

namespace {

class FolderHandleTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
};

// A folder moves no data, open or not.
TEST_F(FolderHandleTest, DataOperationsAnswerFalseOrZero) {
  const std::wstring path = scratch / L"dir";
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  FolderHandle folder(path);
  EXPECT_EQ(folder.GetKind(), HandleKind::Folder);
  // The closed pass comes first on the same object, so the second pass differs only in the handle
  // being open.
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    if (open) {
      ASSERT_TRUE(folder.Open(OpenMode::QueryOnly));
    }
    char buffer[4] = {'a', 'b', 'c', 'd'};
    IoResult result{99, 99};
    EXPECT_FALSE(folder.Seek(0));
    EXPECT_FALSE(folder.SetSize(0));
    EXPECT_FALSE(folder.SetValidData(0));
    EXPECT_EQ(folder.Read(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(folder.Write(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(folder.ReadAt(buffer, sizeof(buffer), 0, &result), 0u);
    EXPECT_EQ(folder.WriteAt(buffer, sizeof(buffer), 0, &result), 0u);
    EXPECT_EQ(result.error, 99) << "the IoResult is not written";
    EXPECT_EQ(result.count, 99u);
    // Nothing named "any" exists, yet lastError stays 0 below: the call is refused as such and not
    // reported as a missing source.
    EXPECT_FALSE(folder.CopyFrom(scratch / L"any", HandleKind::File));
    EXPECT_EQ(folder.lastError, 0u);
  }
  EXPECT_TRUE(ScratchFolder::IsFolder(path));
}

TEST_F(FolderHandleTest, OpensOnlyWithBackupSemantics) {
  const std::wstring path = scratch / L"dir";
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  FolderHandle folder(path);
  // Win32 opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, which Read does not ask for. The
  // failed attempt must leave the object fit for the next Open.
  EXPECT_FALSE(folder.Open(OpenMode::Read));
  EXPECT_TRUE(folder.Open(OpenMode::QueryOnly));
  EXPECT_TRUE(folder.IsOpen());
}

TEST_F(FolderHandleTest, DeleteRemovesOnlyAnEmptyFolderUnlessRecursive) {
  struct Case {
    const wchar_t* name;
    bool withContent;
    bool exists;
    bool recursive;
    bool deleted;
    uint32_t error;
  };
  const Case cases[] = {
      {L"empty", false, true, false, true, 0},
      {L"full", true, true, false, false, ERROR_DIR_NOT_EMPTY},
      {L"missing", false, false, false, false, ERROR_FILE_NOT_FOUND},
      {L"full-tree", true, true, true, true, 0},
      {L"missing-tree", false, false, true, false, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = scratch / c.name;
    if (c.exists) {
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    }
    if (c.withContent) {
      ASSERT_TRUE(ScratchFolder::WriteBytes(path + L"\\sub\\f.txt", "x"));
      // Win32 refuses to delete a read-only file, so the recursive case passes only if Delete
      // deals with the attribute, one level down.
      ASSERT_TRUE(SetFileAttributesW((path + L"\\sub\\f.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    }
    FolderHandle folder(path);
    uint32_t error = 12345;
    EXPECT_EQ(folder.Delete(c.recursive, &error), c.deleted);
    // For "full" this expects !false && true, so the refused folder must still stand; for
    // "missing" it expects !false && false, so nothing may appear.
    EXPECT_EQ(ScratchFolder::Exists(path), !c.deleted && c.exists);
    EXPECT_EQ(folder.lastError, c.error);
    EXPECT_EQ(error, c.deleted ? 12345u : c.error) << "the slot is written on failure only";
  }
  // No error slot.
  ASSERT_TRUE(CreateDirectoryW((scratch / L"again").c_str(), nullptr));
  EXPECT_TRUE(FolderHandle(scratch / L"again").Delete(false));
}

TEST_F(FolderHandleTest, CreateMakesTheFolderAndEveryMissingParent) {
  // The second tail ends in a separator, which must still yield the folder d\e.
  for (const wchar_t* tail : {L"a\\b\\c", L"d\\e\\"}) {
    SCOPED_TRACE(tail);
    const std::wstring path = scratch / tail;
    FolderHandle folder(path);
    EXPECT_TRUE(folder.Create());
    EXPECT_TRUE(ScratchFolder::IsFolder(path));
    EXPECT_TRUE(folder.Create()) << "an existing folder is made already";
    EXPECT_FALSE(folder.IsOpen());
  }
}

TEST_F(FolderHandleTest, CreateFailsWhereAFileStands) {
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"file", "x"));
  struct Case {
    const wchar_t* tail;
    uint32_t error;
  };
  // CreateDirectoryW reports ERROR_ALREADY_EXISTS for a file and for a folder alike, so Create has
  // to tell them apart to fail here and succeed on an existing folder.
  const Case cases[] = {
      {L"file", ERROR_ALREADY_EXISTS},       // the folder itself
      {L"file\\sub", ERROR_PATH_NOT_FOUND},  // a parent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    FolderHandle folder(scratch / c.tail);
    EXPECT_FALSE(folder.Create());
    EXPECT_EQ(folder.lastError, c.error);
  }
  EXPECT_FALSE(ScratchFolder::IsFolder(scratch / L"file"));
}

}  // namespace
