/*
 * Pins down how a symlink handle behaves: it keeps the link's target as text in memory, transfers
 * no file data, and its Create leaves nothing on disk. Each test opens a SymlinkHandle on a path
 * inside the fixture's ScratchFolder, then checks return values, the public linkTarget or the file
 * system. Only the delete test puts a real entry at that path first.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "sync/fs/util/Handle.h"
#include "tests/support/GuardedBytes.h"
#include "tests/support/ScratchFolder.h"

namespace {

class SymlinkHandleTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
};

TEST_F(SymlinkHandleTest, MovesNoDataAndCreatesNothing) {
  const std::wstring path = scratch / L"link";
  SymlinkHandle link(path);
  EXPECT_EQ(link.GetKind(), HandleKind::Symlink);
  char buffer[4] = {};
  // Starting at 99 rather than 0 lets the checks below tell an untouched IoResult from one that
  // was cleared.
  IoResult result{99, 99};
  EXPECT_FALSE(link.Seek(0));
  EXPECT_FALSE(link.SetSize(0));
  EXPECT_FALSE(link.SetValidData(0));
  EXPECT_EQ(link.Read(buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(link.ReadAt(buffer, sizeof(buffer), 0, &result), 0u);
  EXPECT_EQ(link.WriteAt(buffer, sizeof(buffer), 0, &result), 0u);
  EXPECT_EQ(result.error, 99) << "the IoResult is not written";
  EXPECT_EQ(result.count, 99u);
  EXPECT_FALSE(link.CopyFrom(scratch / L"any", HandleKind::File));
  EXPECT_TRUE(link.Create());
  EXPECT_FALSE(ScratchFolder::Exists(path)) << "the link is never written to the file system";
}

TEST_F(SymlinkHandleTest, WriteKeepsTheTargetText) {
  const std::wstring target = L"C:\\target\\dir";
  // Write takes its count in bytes but returns characters: the 13 characters and the NUL make 28
  // bytes with the 2-byte wchar_t of Windows, and the call returns 13.
  const uint32_t bytes = static_cast<uint32_t>((target.size() + 1) * sizeof(wchar_t));
  struct Case {
    const char* name;
    const wchar_t* data;
    uint32_t count;
    std::wstring expected;
  };
  const Case cases[] = {
      {"with its NUL", target.c_str(), bytes, target},
      {"count past the NUL", L"ab\0cd", 12, L"ab"},
      {"without NUL, count ends it", target.c_str(), 2 * sizeof(wchar_t), L"C:"},
      {"count 0", target.c_str(), 0, L""},
      {"odd count", target.c_str(), 5, L"C:"},
  };
  SymlinkHandle link(scratch / L"link");
  // One handle serves all the cases, so each Write has to replace the target left by the one
  // before. An odd count drops its last byte: 5 bytes hold two whole characters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(link.Write(c.data, c.count), c.expected.size());
    EXPECT_EQ(link.linkTarget, c.expected);
  }
  // Fills the target again, so that the null write has something to clear.
  ASSERT_EQ(link.Write(target.c_str(), bytes), target.size());
  EXPECT_EQ(link.Write(nullptr, 100), 0u);
  EXPECT_TRUE(link.linkTarget.empty()) << "null empties the target";
}

// Text without a NUL that ends where an inaccessible page begins: the count
// bounds the read.
TEST_F(SymlinkHandleTest, WriteReadsNoFurtherThanItsCount) {
  const std::wstring text = L"D:\\far";
  GuardedBytes guarded(
      std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
  ASSERT_TRUE(guarded.ok());
  SymlinkHandle link(scratch / L"link");
  const uint32_t count = static_cast<uint32_t>(guarded.end() - guarded.begin());
  EXPECT_EQ(link.Write(guarded.begin(), count), text.size());
  EXPECT_EQ(link.linkTarget, text);
}

// Delete is a file's: DeleteFileW of the path.
TEST_F(SymlinkHandleTest, DeleteRemovesTheEntryAtThePath) {
  const std::wstring path = scratch / L"link";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "stand-in"));
  SymlinkHandle link(path);
  EXPECT_TRUE(link.Delete(false));
  EXPECT_FALSE(ScratchFolder::Exists(path));
  uint32_t error = 0;
  EXPECT_FALSE(link.Delete(false, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
