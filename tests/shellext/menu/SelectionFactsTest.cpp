/*
 * Builds a scratch tree of sync roots on disk and checks what ClassifySelection reports for
 * selections made in it. The fixture writes roots, ordinary files and placeholders anew before
 * each test; a test turns names into full paths, classifies them and compares the result,
 * flattened to a short string by Shape, with the expected text. The order of the paths within a
 * case matters, because the first one settles the sync flags and can keep the rest from being
 * looked at.
 */
#include "shellext/menu/SelectionFacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/OverlayTree.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Sync folders of each kind, with files, folders and placeholders.
class SelectionFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring user = overlaytree::UserName();
    // As the expected shapes show, 2 as first argument gives a read-write root and 1 a read-only
    // one, the second argument sets the selective flag, and the third is the owner's name,
    // compared with letter case.
    ASSERT_TRUE(Root(L"own", overlaytree::Record(2, true, user)));
    ASSERT_TRUE(Root(L"ro", overlaytree::Record(1, true, user)));
    ASSERT_TRUE(Root(L"shared", overlaytree::Record(2, true, L"")));
    ASSERT_TRUE(Root(L"other", overlaytree::Record(2, true, overlaytree::OtherCase(user))));
    ASSERT_TRUE(Root(L"full", overlaytree::Record(2, false, user)));
    // The ID file alone makes a folder a root: its files report the sync flag, but neither
    // selective nor read-write.
    ASSERT_TRUE(Root(L"norecord", ""));
    ASSERT_TRUE(Root(L"own\\nested", overlaytree::Record(2, false, user)));
    ASSERT_TRUE(Root(L"full\\selective", overlaytree::Record(2, true, user)));
    // Written by hand for the extra key. The record has no owner entry, yet its case expects "111
    // o rw x", so a missing owner counts as the owner just as an empty one does.
    ASSERT_TRUE(
        ScratchFolder::WriteBytes(At(L"disabled\\.sync\\FolderType"),
                                  "d31:disable_remove_from_all_devicesi1e4:modei1e4:typei2ee"));
    ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"disabled\\.sync\\ID"), "id"));
    for (const wchar_t* file : {L"own\\f.txt", L"own\\g.txt", L"ro\\f.txt", L"shared\\f.txt",
                                L"other\\f.txt", L"full\\f.txt", L"norecord\\f.txt",
                                L"plain\\f.txt", L"disabled\\f.txt", L"full\\selective\\f.txt"}) {
      ASSERT_TRUE(ScratchFolder::WriteBytes(At(file), "x"));
    }
    ASSERT_TRUE(ScratchFolder::MakeFolders(At(L"own\\folder")));
    // A directory with the placeholder ending: it must count as both a directory and an idle
    // placeholder, not as an ordinary item.
    ASSERT_TRUE(ScratchFolder::MakeFolders(At(L"own\\Photos.tvls")));
    // No status and -1 both mean idle; 0, 45 and 100 mean receiving, so the two ends of the range
    // are covered. The capitals in half.TVLS check that the ending is matched in either letter
    // case.
    Placeholder(L"own\\idle.tvls", "");
    Placeholder(L"own\\unknown.tvls", "d10:qms_statusi-1ee");
    Placeholder(L"own\\zero.tvls", "d10:qms_statusi0ee");
    Placeholder(L"own\\half.TVLS", "d10:qms_statusi45ee");
    Placeholder(L"own\\done.tvls", "d10:qms_statusi100ee");
  }

  std::wstring At(const std::wstring& relative) const { return scratch_ / relative; }
  bool Root(const std::wstring& relative, const std::string& record) {
    return ScratchFolder::WriteBytes(At(relative) + L"\\.sync\\ID", "id") &&
           (record.empty() ||
            ScratchFolder::WriteBytes(At(relative) + L"\\.sync\\FolderType", record));
  }
  // The status goes into a named stream of the file, while the file's own content stays empty. An
  // empty status writes no stream at all. A failed ASSERT leaves only this helper, but googletest
  // then skips the test body.
  void Placeholder(const std::wstring& relative, const std::string& status) {
    ASSERT_TRUE(ScratchFolder::WriteBytes(At(relative), ""));
    if (!status.empty()) {
      ASSERT_TRUE(ScratchFolder::WriteBytes(At(relative) + L":com.talvero.Vove", status));
    }
  }
  SelectionFacts Classify(std::initializer_list<const wchar_t*> relatives) const {
    std::vector<std::wstring> paths;
    for (const wchar_t* relative : relatives) paths.push_back(At(relative));
    return ClassifySelection(paths);
  }

  ScratchFolder scratch_;
};

// The facts as text: the gate's three flags, then the kinds and the record's
// flags that are set ("110 d i r o rw x").
std::string Shape(const SelectionFacts& f) {
  std::string shape;
  shape += f.inSyncFolder ? '1' : '0';
  shape += f.isSelectiveFolder ? '1' : '0';
  shape += f.isOwner ? '1' : '0';
  // The order of these lines is the order in the expected strings, so a flag added or moved here
  // changes the cases too.
  if (f.anyDirectory) shape += " d";
  if (f.hasIdlePlaceholder) shape += " i";
  if (f.hasReceivingPlaceholder) shape += " r";
  if (f.hasOrdinaryItem) shape += " o";
  if (f.isReadWrite) shape += " rw";
  if (f.removeFromAllDisabled) shape += " x";
  return shape;
}

TEST_F(SelectionFactsTest, FirstPathDecidesTheSyncStateAndAllPathsTheirKinds) {
  const struct {
    const char* selection;
    std::vector<const wchar_t*> paths;
    const char* shape;
  } cases[] = {
      {"one file", {L"own\\f.txt"}, "111 o rw"},
      {"a folder", {L"own\\folder"}, "111 d o rw"},
      {"a folder named like a placeholder", {L"own\\Photos.tvls"}, "111 d i rw"},
      {"placeholder without status", {L"own\\idle.tvls"}, "111 i rw"},
      {"placeholder with -1", {L"own\\unknown.tvls"}, "111 i rw"},
      {"receiving at 0, 45 (capitals) and 100",
       {L"own\\zero.tvls", L"own\\half.TVLS", L"own\\done.tvls"},
       "111 r rw"},
      {"mixed", {L"own\\f.txt", L"own\\idle.tvls", L"own\\half.TVLS"}, "111 i r o rw"},
      {"read-only folder", {L"ro\\f.txt"}, "111 o"},
      {"empty owner counts as the owner", {L"shared\\f.txt"}, "111 o rw"},
      {"removal from all devices disabled", {L"disabled\\f.txt"}, "111 o rw x"},
      // The gate closes: the rest of the selection is not looked at.
      {"outside every sync folder", {L"plain\\f.txt", L"own\\folder"}, "001"},
      {"inside the .sync folder", {L"own\\.sync\\ID", L"own\\folder"}, "001"},
      {"owner in other letter case", {L"other\\f.txt", L"own\\folder"}, "110 rw"},
      {"not selective", {L"full\\f.txt", L"own\\folder"}, "101 rw"},
      {"no record", {L"norecord\\f.txt"}, "101"},
      // A first path that cannot be read: no sync state at all.
      {"first path missing", {L"own\\missing.txt", L"own\\folder"}, "001 d o"},
      {"later path missing", {L"own\\f.txt", L"own\\missing.txt"}, "111 o rw"},
      // A selected root is judged by its own record, files in it by the
      // outermost root's.
      {"nested root itself", {L"own\\nested"}, "101 d rw"},
      {"file in a selective root nested in a full one", {L"full\\selective\\f.txt"}, "101 rw"},
      {"selective root nested in a full one", {L"full\\selective"}, "111 d o rw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    std::vector<std::wstring> paths;
    for (const wchar_t* relative : c.paths) paths.push_back(At(relative));
    EXPECT_EQ(Shape(ClassifySelection(paths)), c.shape);
  }
  // With no path the owner flag is still set: it starts out true and is cleared only by a record
  // naming someone else.
  EXPECT_EQ(Shape(ClassifySelection({})), "001");
}

// A path past MAX_PATH is classified under its own name: cut at 259
// characters it would name another item.
TEST_F(SelectionFactsTest, LongPathsAreReadWhole) {
  const std::wstring folder = ScratchFolder::MakeLongFolder(At(L"own"), 300);
  ASSERT_FALSE(folder.empty());
  const std::wstring placeholder = folder + L"\\far.tvls";
  ASSERT_TRUE(ScratchFolder::WriteContent(placeholder, ""));
  ASSERT_TRUE(
      ScratchFolder::WriteContent(placeholder + L":com.talvero.Vove", "d10:qms_statusi5ee"));
  // The "r" needs both the ending and the stream read under the full name. A missing "o" shows
  // that the file was not taken for an ordinary item.
  EXPECT_EQ(Shape(ClassifySelection({placeholder})), "111 r rw");
}

}  // namespace
