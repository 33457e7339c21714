#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <string>

#include "sync/fs/util/FileTree.h"
#include "tests/support/FolderLink.h"
#include "tests/support/ScratchFolder.h"

namespace {

struct TreeJob {
  std::wstring tree;
  bool deleted = false;
};

DWORD WINAPI DeleteTreeJob(void* argument) {
  TreeJob* job = static_cast<TreeJob*>(argument);
  job->deleted = DeleteDirectoryTree(job->tree);
  return 0;
}

class DeleteDirectoryTreeTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
};

TEST_F(DeleteDirectoryTreeTest, RemovesNestedFoldersAndReadOnlyFiles) {
  const std::wstring tree = scratch / L"tree";
  ASSERT_TRUE(ScratchFolder::WriteBytes(tree + L"\\top.txt", "1"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(tree + L"\\a\\b\\c\\deep.txt", "2"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(tree + L"\\a\\ro.txt", "3"));
  ASSERT_TRUE(ScratchFolder::MakeFolders(tree + L"\\empty"));
  ASSERT_TRUE(SetFileAttributesW((tree + L"\\a\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW((tree + L"\\top.txt").c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

  EXPECT_TRUE(DeleteDirectoryTree(tree));
  EXPECT_FALSE(ScratchFolder::Exists(tree));
  EXPECT_TRUE(ScratchFolder::IsFolder(scratch.path())) << "only the tree given goes";
}

TEST_F(DeleteDirectoryTreeTest, GoesOnPastAFileThatCannotBeDeleted) {
  const std::wstring tree = scratch / L"tree";
  ASSERT_TRUE(ScratchFolder::WriteBytes(tree + L"\\held\\busy.txt", "busy"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(tree + L"\\held\\other.txt", "x"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(tree + L"\\free\\f.txt", "x"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(tree + L"\\z.txt", "x"));
  // Held open without delete sharing: it cannot go, nor can its folders.
  HANDLE busy = CreateFileW((tree + L"\\held\\busy.txt").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);

  EXPECT_FALSE(DeleteDirectoryTree(tree));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY))
      << "the top folder's removal is the result";
  EXPECT_TRUE(ScratchFolder::Exists(tree + L"\\held\\busy.txt"));
  EXPECT_FALSE(ScratchFolder::Exists(tree + L"\\held\\other.txt"));
  EXPECT_FALSE(ScratchFolder::Exists(tree + L"\\free"));
  EXPECT_FALSE(ScratchFolder::Exists(tree + L"\\z.txt"));
  CloseHandle(busy);

  EXPECT_TRUE(DeleteDirectoryTree(tree));
  EXPECT_FALSE(ScratchFolder::Exists(tree));
}

TEST_F(DeleteDirectoryTreeTest, MissingFolderOrAFileIsNoTree) {
  EXPECT_FALSE(DeleteDirectoryTree(scratch / L"missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  const std::wstring file = scratch / L"file.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "keep"));
  EXPECT_FALSE(DeleteDirectoryTree(file));
  EXPECT_TRUE(ScratchFolder::Exists(file)) << "a file is not removed as a folder";
}

// A tree deeper than MAX_PATH allows, deleted on a thread with a 64 KiB
// stack: a walk that recursed once per level would overflow it and end the
// process. Wine gives every thread at least 1 MiB of stack and slows down
// steeply with depth, so under Wine this shows the long-path walk but
// cannot provoke the overflow.
TEST_F(DeleteDirectoryTreeTest, DeepTreeNeedsNoDeepStack) {
  const std::wstring tree = L"\\\\?\\" + scratch.path() + L"\\deep";
  std::wstring leaf = tree;
  for (int level = 0; level < 200; ++level) leaf += L"\\d";
  ASSERT_TRUE(CreateDirectories(leaf + L"\\"));
  HANDLE file = CreateFileW((leaf + L"\\leaf.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);

  TreeJob job{tree};
  HANDLE thread = CreateThread(nullptr, 64 * 1024, DeleteTreeJob, &job,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_TRUE(job.deleted);
  EXPECT_FALSE(ScratchFolder::Exists(tree));
}

// A link inside the tree (or the tree itself a link) points at a folder
// outside it: the link goes, never what it points at.
class DeleteDirectoryTreeLinkTest : public DeleteDirectoryTreeTest {
 protected:
  void SetUp() override {
    outside = scratch / L"outside";
    ASSERT_TRUE(ScratchFolder::WriteBytes(outside + L"\\precious.txt", "keep"));
    ASSERT_TRUE(ScratchFolder::WriteBytes(outside + L"\\sub\\more.txt", "keep"));
    // Whether RemoveDirectoryW takes a link away (Windows) or instead works
    // on its target (Wine with a Unix link: it removes an empty target and
    // refuses a full one), probed on a link to an empty folder.
    const std::wstring dummy = scratch / L"dummy";
    ASSERT_TRUE(CreateDirectoryW(dummy.c_str(), nullptr));
    FolderLink probe;
    if (!probe.Make(scratch / L"probe-link", dummy)) {
      GTEST_SKIP() << "the platform makes no folder link (no junction, no Unix link)";
    }
    linksRemovable =
        RemoveDirectoryW((scratch / L"probe-link").c_str()) && ScratchFolder::IsFolder(dummy);
  }

  void ExpectOutsideIntact() {
    EXPECT_TRUE(ScratchFolder::Exists(outside + L"\\precious.txt"));
    EXPECT_TRUE(ScratchFolder::Exists(outside + L"\\sub\\more.txt"));
  }

  std::wstring outside;
  bool linksRemovable = false;
};

TEST_F(DeleteDirectoryTreeLinkTest, LinkInsideTheTreeIsNotFollowed) {
  const std::wstring tree = scratch / L"tree";
  ASSERT_TRUE(ScratchFolder::WriteBytes(tree + L"\\own.txt", "x"));
  FolderLink link;
  ASSERT_TRUE(link.Make(tree + L"\\link", outside));

  const bool deleted = DeleteDirectoryTree(tree);
  ExpectOutsideIntact();
  EXPECT_FALSE(ScratchFolder::Exists(tree + L"\\own.txt"));
  if (linksRemovable) {
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(ScratchFolder::Exists(tree));
  } else {
    // Wine: RemoveDirectoryW refuses the link to a full folder, so the link
    // and the tree's top folder stay.
    EXPECT_FALSE(deleted);
  }
}

TEST_F(DeleteDirectoryTreeLinkTest, TreeThatIsALinkLosesOnlyTheLink) {
  FolderLink link;
  ASSERT_TRUE(link.Make(scratch / L"link", outside));

  const bool deleted = DeleteDirectoryTree(scratch / L"link");
  ExpectOutsideIntact();
  if (linksRemovable) {
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(link.Exists());
  }
}

struct LinkCase {
  const char* name;
  DWORD attributes;
  DWORD tag;
  bool link;
};

// Only links lead out of the tree; a folder with any other reparse tag holds
// content of its own that the delete must reach.
TEST(IsFolderLinkTest, OnlyLinkTagsAreLinks) {
  constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kReparse = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const LinkCase cases[] = {
      {"junction or mount point", kReparse, IO_REPARSE_TAG_MOUNT_POINT, true},
      {"directory symbolic link", kReparse, IO_REPARSE_TAG_SYMLINK, true},
      {"tag not reported (Wine's Unix link)", kReparse, 0, true},
      {"cloud placeholder", kReparse, 0x9000001A /* IO_REPARSE_TAG_CLOUD */, false},
      {"deduplicated folder", kReparse, 0x80000013 /* IO_REPARSE_TAG_DEDUP */, false},
      {"plain folder", kFolder, 0, false},
      {"plain folder, stale tag", kFolder, IO_REPARSE_TAG_SYMLINK, false},
      {"file link", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsFolderLink(c.attributes, c.tag), c.link);
  }
}

// A folder whose reparse point is no link is emptied and removed. Making one
// needs FSCTL_SET_REPARSE_POINT with a tag of its own.
TEST_F(DeleteDirectoryTreeTest, ReparseFolderThatIsNoLinkIsEmptied) {
  const std::wstring tree = scratch / L"tree";
  const std::wstring placeholder = tree + L"\\placeholder";
  ASSERT_TRUE(ScratchFolder::WriteBytes(placeholder + L"\\inside.txt", "x"));
  HANDLE folder = CreateFileW(placeholder.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  // A reparse data buffer with no data: tag, length 0, reserved.
  struct {
    DWORD tag;
    WORD length;
    WORD reserved;
  } reparse = {0x9000001A, 0, 0};
  DWORD returned = 0;
  const BOOL set = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &reparse, sizeof(reparse),
                                   nullptr, 0, &returned, nullptr);
  CloseHandle(folder);
  if (!set || !(GetFileAttributesW(placeholder.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "the platform sets no reparse point of another tag (Wine 8 does not): "
                    "only the decision is tested, by IsFolderLinkTest";
  }
  EXPECT_TRUE(DeleteDirectoryTree(tree));
  EXPECT_FALSE(ScratchFolder::Exists(tree));
}

class CreateDirectoriesTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
};

TEST_F(CreateDirectoriesTest, CreatesEachFolderUpToTheLastSeparator) {
  const std::wstring base = scratch.path();
  // Where the last separator falls decides the deepest folder made.
  struct Case {
    std::wstring path;
    std::wstring made;     // exists afterwards
    std::wstring notMade;  // does not
  };
  const Case cases[] = {
      {base + L"\\a\\b\\", base + L"\\a\\b", L""},
      {base + L"\\c\\d", base + L"\\c", base + L"\\c\\d"},
      {base + L"\\e\\\\f\\", base + L"\\e\\f", L""},
      {L"\\\\?\\" + base + L"\\long\\x\\", base + L"\\long\\x", L""},
      // A device-namespace path parses as "\\server\share" with server "."
      // and share "C:": the walk starts below them.
      {L"\\\\.\\" + base + L"\\dev\\y\\", base + L"\\dev\\y", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(CreateDirectories(c.path));
    EXPECT_TRUE(ScratchFolder::IsFolder(c.made));
    if (!c.notMade.empty()) {
      EXPECT_FALSE(ScratchFolder::Exists(c.notMade));
    }
    EXPECT_TRUE(CreateDirectories(c.path)) << "existing folders count as made";
  }
}

// Paths whose root leaves nothing to create, or that cannot be walked:
// answered without a folder being made.
TEST_F(CreateDirectoriesTest, RootsAreNeverCreated) {
  struct Case {
    const wchar_t* path;
    bool result;
  };
  const Case cases[] = {
      {L"cloud://a/b/c/d\\", true},
      {L"\\\\server\\share", false},
      {L"\\\\server", false},
      {L"\\\\?\\UNC\\server", false},
      {L"\\\\?\\UNC\\server\\share\\", true},
      {L"\\\\?\\", true},
      {L"\\\\?\\C:", true},
      {L"\\\\?\\C:\\", true},
      {L"C:\\", true},
      {L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CreateDirectories(c.path), c.result);
  }
}

TEST_F(CreateDirectoriesTest, LeadingSingleSeparatorFailsAtOnce) {
  EXPECT_FALSE(CreateDirectories(L"\\no-such-tree-root\\x\\"));
  EXPECT_FALSE(ScratchFolder::Exists(L"\\no-such-tree-root"));
}

TEST_F(CreateDirectoriesTest, StopsAtTheFirstFolderThatCannotBeMade) {
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"a\\file", "x"));
  EXPECT_FALSE(CreateDirectories(scratch / L"a\\file\\b\\c\\"));
  EXPECT_TRUE(ScratchFolder::IsFolder(scratch / L"a")) << "folders made so far stay";
  EXPECT_FALSE(ScratchFolder::Exists(scratch / L"a\\file\\b"));
}

// CreateDirectoryW reports ERROR_ALREADY_EXISTS for a file too: a file where
// the last folder should be is no success.
TEST_F(CreateDirectoriesTest, FileInPlaceOfTheLastFolderFails) {
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"a\\file", "x"));
  EXPECT_FALSE(CreateDirectories(scratch / L"a\\file\\"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(CreateDirectories(scratch / L"a\\folder\\"));
}

}  // namespace
