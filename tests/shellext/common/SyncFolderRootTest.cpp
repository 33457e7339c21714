#include "shellext/common/SyncFolderRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace {

class SyncFolderRootTest : public ::testing::Test {
 protected:
  // Marks folder (relative to the scratch folder) as a sync root.
  void MakeRoot(const std::wstring& folder) {
    ASSERT_TRUE(ScratchFolder::WriteBytes(scratch_ / (folder + L"\\.sync\\ID"), "id"));
  }
  std::wstring At(const std::wstring& relative) const { return scratch_ / relative; }

  ScratchFolder scratch_;
};

TEST_F(SyncFolderRootTest, RootIsAFolderWithAnIdFile) {
  MakeRoot(L"A");
  ASSERT_TRUE(ScratchFolder::MakeFolders(At(L"D\\.sync\\ID")));  // ID is a folder here
  ASSERT_TRUE(ScratchFolder::MakeFolders(At(L"E\\.sync")));      // no ID at all

  EXPECT_TRUE(IsSyncFolderRoot(At(L"A")));
  EXPECT_FALSE(IsSyncFolderRoot(At(L"D")));
  EXPECT_FALSE(IsSyncFolderRoot(At(L"E")));
  EXPECT_FALSE(IsSyncFolderRoot(At(L"missing")));
}

TEST_F(SyncFolderRootTest, FindsTheOutermostRootOnThePath) {
  MakeRoot(L"A");
  MakeRoot(L"A\\B");
  ASSERT_TRUE(ScratchFolder::MakeFolders(At(L"D\\.sync\\ID")));
  MakeRoot(L"D\\inner");

  const struct {
    const wchar_t* path;
    const wchar_t* root;  // relative; null: no root
  } cases[] = {
      {L"A\\B\\x.txt", L"A"},  // the outer root wins over the nested one
      {L"A\\B", L"A"},
      {L"A", L"A"},  // the path itself is the root
      {L"A\\sub\\deeper\\file.txt", L"A"},
      {L"A\\.sync\\FolderType", nullptr},  // the marker folder is in no sync folder
      {L"A\\.sync", nullptr},
      {L"A\\.SYNC\\x", L"A"},         // only the exact name is the marker folder
      {L"D\\inner\\f", L"D\\inner"},  // a directory named ID marks nothing
      {L"D\\f", nullptr},
      {L"elsewhere\\f", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FindSyncFolderRoot(At(c.path)), c.root ? At(c.root) : std::wstring());
  }
  EXPECT_EQ(FindSyncFolderRoot(L""), L"");
}

// A root 256 folders down and item paths thousands of components long:
// every prefix on the way is asked, and the root's text comes back whole.
// (Only the root's folders need to exist; Wine's cost of making them grows
// with their depth.)
TEST_F(SyncFolderRootTest, DeepPathsFindTheirRoot) {
  constexpr size_t kLevels = 256;
  const std::wstring root = ScratchFolder::MakeDeepFolder(scratch_.path(), kLevels);
  ASSERT_FALSE(root.empty());
  struct Cleanup {
    ~Cleanup() { ScratchFolder::RemoveDeepFolder(root, kLevels); }
    const std::wstring& root;
  } cleanup{root};
  ASSERT_TRUE(CreateDirectoryW((root + L"\\.sync").c_str(), nullptr));
  ASSERT_TRUE(ScratchFolder::WriteContent(root + L"\\.sync\\ID", "id"));

  std::wstring below;
  for (int i = 0; i < 3000; ++i) below += L"\\c" + std::to_wstring(i % 10);
  std::wstring nowhere = L"\\\\?\\" + At(L"none");
  for (int i = 0; i < 4000; ++i) nowhere += L"\\x";
  const struct {
    const char* name;
    std::wstring path;
    std::wstring root;
  } cases[] = {
      {"the root itself", root, root},
      {"a file below it", root + below + L"\\f.txt", root},
      {"the marker folder", root + L"\\.sync" + below, L""},
      {"another letter case", root + L"\\.SYNC" + below, root},
      {"no root on the way", nowhere, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSyncFolderRoot(c.path), c.root);
  }

  // A root half-way up wins over the deep one.
  const std::wstring outer = root.substr(0, root.size() - kLevels);
  ASSERT_TRUE(CreateDirectoryW((outer + L"\\.sync").c_str(), nullptr));
  ASSERT_TRUE(ScratchFolder::WriteContent(outer + L"\\.sync\\ID", "id"));
  EXPECT_EQ(FindSyncFolderRoot(root + below), outer);
  EXPECT_EQ(FindSyncFolderRoot(root + L"\\.sync\\ID"), outer);
  ScratchFolder::RemoveTree(outer + L"\\.sync");
}

// UNC paths reach Wine's "unc" folder of the prefix: \\server\share\x is
// <prefix>\dosdevices\unc\server\share\x. Markers placed at the two levels
// above a share show whether the search asked them.
class SyncFolderRootUncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix) GTEST_SKIP() << "needs Wine's unc folder of the prefix to hold UNC fixtures";
    std::string unix(prefix);
    unc_ = L"Z:" + std::wstring(unix.begin(), unix.end()) + L"\\dosdevices\\unc";
    for (wchar_t& ch : unc_) {
      if (ch == L'/') ch = L'\\';
    }
    server_ = L"runtime-test-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(ScratchFolder::MakeFolders(unc_ + L"\\" + server_ + L"\\share\\dir"));
    if (GetFileAttributesW((L"\\\\" + server_ + L"\\share\\dir").c_str()) ==
        INVALID_FILE_ATTRIBUTES) {
      GTEST_SKIP() << "this Wine does not map UNC paths to the prefix's unc folder";
    }
  }
  void TearDown() override {
    if (server_.empty()) return;
    ScratchFolder::RemoveTree(unc_ + L"\\" + server_);
    if (madeNetworkMarker_) ScratchFolder::RemoveTree(unc_ + L"\\.sync");
  }

  std::wstring unc_;
  std::wstring server_;
  bool madeNetworkMarker_ = false;
};

TEST_F(SyncFolderRootUncTest, SearchStartsAtTheShare) {
  const std::wstring share = L"\\\\" + server_ + L"\\share";
  const std::wstring longShare = L"\\\\?\\UNC\\" + server_ + L"\\share";
  EXPECT_EQ(FindSyncFolderRoot(share + L"\\dir\\f.txt"), L"");

  // "\\.sync\ID" (what the bare "\\" would be asked) and "\\server\.sync\ID"
  // (what the server would be asked) both exist now.
  ASSERT_TRUE(ScratchFolder::WriteBytes(unc_ + L"\\" + server_ + L"\\.sync\\ID", "id"));
  if (GetFileAttributesW((unc_ + L"\\.sync").c_str()) == INVALID_FILE_ATTRIBUTES) {
    madeNetworkMarker_ = true;
    ASSERT_TRUE(ScratchFolder::WriteBytes(unc_ + L"\\.sync\\ID", "id"));
  }
  ASSERT_TRUE(IsSyncFolderRoot(L"\\\\" + server_));
  if (madeNetworkMarker_) {
    ASSERT_TRUE(IsSyncFolderRoot(L"\\"));
  }
  EXPECT_EQ(FindSyncFolderRoot(share + L"\\dir\\f.txt"), L"");
  EXPECT_EQ(FindSyncFolderRoot(longShare + L"\\dir\\f.txt"), L"");
  EXPECT_EQ(FindSyncFolderRoot(L"\\\\" + server_), L"");

  // The share itself is the first candidate.
  ASSERT_TRUE(ScratchFolder::WriteBytes(unc_ + L"\\" + server_ + L"\\share\\.sync\\ID", "id"));
  EXPECT_EQ(FindSyncFolderRoot(share + L"\\dir\\f.txt"), share);
  EXPECT_EQ(FindSyncFolderRoot(share), share);
  EXPECT_EQ(FindSyncFolderRoot(longShare + L"\\dir\\f.txt"), longShare);
}

}  // namespace
