#include "shellext/common/FolderTypeInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "shellext/common/MarkerReader.h"
#include "tests/support/ScratchFolder.h"

namespace {

const char kGoodRecord[] = "d4:typei2e4:modei1e5:owner3:bobe";

class FolderTypeInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_ / L"root";
    ASSERT_TRUE(ScratchFolder::WriteBytes(root_ + L"\\.sync\\ID", "id"));
  }
  std::wstring FolderTypeFile() const { return root_ + L"\\.sync\\FolderType"; }
  std::wstring IdStream(const wchar_t* name) const { return root_ + L"\\.sync\\ID:" + name; }

  // What callers start from; a failed read must leave it so.
  static FolderTypeInfo Untouched() {
    FolderTypeInfo info;
    info.type = 77;
    info.owner = L"untouched";
    return info;
  }

  ScratchFolder scratch_;
  std::wstring root_;
};

void ExpectRecord(const FolderTypeInfo& info, int32_t type, bool mode, bool noRemove,
                  const std::wstring& owner) {
  EXPECT_EQ(info.type, type);
  EXPECT_EQ(info.mode, mode);
  EXPECT_EQ(info.disableRemoveFromAllDevices, noRemove);
  EXPECT_EQ(info.owner, owner);
}

TEST_F(FolderTypeInfoTest, DecodesTheRecordsFields) {
  const struct {
    const char* record;
    bool accepted;
    int32_t type;
    bool mode;
    bool noRemove;
    const wchar_t* owner;
  } cases[] = {
      {kGoodRecord, true, 2, true, false, L"bob"},
      {"d31:disable_remove_from_all_devicesi1e4:typei1ee", true, 1, false, true, L""},
      // The low 32 bits of "type": 2^32 + 2.
      {"d4:typei4294967298ee", true, 2, false, false, L""},
      // Kinds other than the table's read as 0 or empty.
      {"d4:mode1:15:owneri5e4:type1:2e", true, 0, false, false, L""},
      // The owner is UTF-8.
      {"d5:owner7:J\xC3\xBCrgene", true, 0, false, false, L"J\u00FCrgen"},
      // A record branded for another engine is not used; a zero or a
      // non-integer "branding" does not count.
      {"d8:brandingi1e4:typei2ee", false, 0, false, false, nullptr},
      {"d8:brandingi4294967296e4:typei2ee", true, 2, false, false, L""},
      {"d8:brandingi0e4:typei2ee", true, 2, false, false, L""},
      {"d8:branding1:14:typei2ee", true, 2, false, false, L""},
      // A list decodes, and finds no keys.
      {"li1ee", true, 0, false, false, L""},
      // Damaged, truncated, empty or no bencode at all: no record.
      {"d4:typei2e", false, 0, false, false, nullptr},
      {"d4:type", false, 0, false, false, nullptr},
      {"", false, 0, false, false, nullptr},
      {"i5e", false, 0, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    ASSERT_TRUE(ScratchFolder::WriteBytes(FolderTypeFile(), c.record));
    FolderTypeInfo info = Untouched();
    EXPECT_EQ(ReadFolderType(root_, info), c.accepted);
    if (c.accepted) {
      ExpectRecord(info, c.type, c.mode, c.noRemove, c.owner);
    } else {
      ExpectRecord(info, 77, false, false, L"untouched");
    }
  }
}

TEST_F(FolderTypeInfoTest, FirstSourceThatOpensDecides) {
  // Only the "_TYPE" stream.
  ASSERT_TRUE(ScratchFolder::WriteBytes(IdStream(L"_TYPE"), "d4:typei1ee"));
  FolderTypeInfo info;
  ASSERT_TRUE(ReadFolderType(root_, info));
  EXPECT_EQ(info.type, 1);

  // "com.talvero.Vove" comes before "_TYPE".
  ASSERT_TRUE(ScratchFolder::WriteBytes(IdStream(L"com.talvero.Vove"), "d4:typei2ee"));
  info = FolderTypeInfo();
  ASSERT_TRUE(ReadFolderType(root_, info));
  EXPECT_EQ(info.type, 2);

  // The file comes first, and decides even when it is empty.
  ASSERT_TRUE(ScratchFolder::WriteBytes(FolderTypeFile(), ""));
  info = Untouched();
  EXPECT_FALSE(ReadFolderType(root_, info));
  EXPECT_EQ(info.type, 77);

  // Likewise a damaged stream hides the good one after it.
  DeleteFileW(FolderTypeFile().c_str());
  ASSERT_TRUE(ScratchFolder::WriteBytes(IdStream(L"com.talvero.Vove"), "d4:typ"));
  info = Untouched();
  EXPECT_FALSE(ReadFolderType(root_, info));
}

TEST_F(FolderTypeInfoTest, NoSourceGivesNoRecord) {
  FolderTypeInfo info = Untouched();
  EXPECT_FALSE(ReadFolderType(root_, info));
  EXPECT_FALSE(ReadFolderType(scratch_ / L"missing", info));
  ExpectRecord(info, 77, false, false, L"untouched");
}

// A good record followed by padding up to a given size: the decoder never
// reads past the record, so only the size decides.
std::string PaddedRecord(size_t size) {
  std::string bytes = kGoodRecord;
  bytes.resize(size, ' ');
  return bytes;
}

TEST_F(FolderTypeInfoTest, MarkerLargerThanOneMebibyteIsNoRecord) {
  ASSERT_TRUE(ScratchFolder::WriteBytes(FolderTypeFile(), PaddedRecord(kMaxMarkerSize)));
  FolderTypeInfo info;
  EXPECT_TRUE(ReadFolderType(root_, info));
  EXPECT_EQ(info.type, 2);

  ASSERT_TRUE(ScratchFolder::WriteBytes(FolderTypeFile(), PaddedRecord(kMaxMarkerSize + 1)));
  info = Untouched();
  EXPECT_FALSE(ReadFolderType(root_, info));
  EXPECT_EQ(info.type, 77);

  // The same for a stream source.
  DeleteFileW(FolderTypeFile().c_str());
  if (!ScratchFolder::WriteBytes(IdStream(L"com.talvero.Vove"), PaddedRecord(kMaxMarkerSize + 1))) {
    GTEST_SKIP() << "this file system cannot hold a named stream over 1 MiB";
  }
  info = Untouched();
  EXPECT_FALSE(ReadFolderType(root_, info));
  EXPECT_EQ(info.type, 77);
}

// The first read takes 4 KB; a marker that fills it is read on by its size.
TEST_F(FolderTypeInfoTest, RecordsAroundTheFirstReadAreReadWhole) {
  for (size_t size : {size_t{4095}, size_t{4096}, size_t{4097}, size_t{70000}}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(ScratchFolder::WriteBytes(FolderTypeFile(), PaddedRecord(size)));
    FolderTypeInfo info = Untouched();
    EXPECT_TRUE(ReadFolderType(root_, info));
    EXPECT_EQ(info.type, 2);
  }
}

// An empty root must not turn into "\.sync\FolderType" of the current drive.
TEST_F(FolderTypeInfoTest, EmptyRootReadsNothing) {
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(scratch_.path().c_str()));
  const std::wstring drive = scratch_.path().substr(0, 2);
  const std::wstring marker = drive + L"\\.sync\\FolderType";
  bool madeMarker = false;
  if (GetFileAttributesW((drive + L"\\.sync").c_str()) == INVALID_FILE_ATTRIBUTES) {
    madeMarker = ScratchFolder::WriteBytes(marker, kGoodRecord);
  }

  FolderTypeInfo info = Untouched();
  EXPECT_FALSE(ReadFolderType(L"", info));
  ExpectRecord(info, 77, false, false, L"untouched");

  if (madeMarker) ScratchFolder::RemoveTree(drive + L"\\.sync");
  SetCurrentDirectoryW(previous);
  if (!madeMarker) GTEST_SKIP() << "could not place a record at the current drive's root";
}

}  // namespace
