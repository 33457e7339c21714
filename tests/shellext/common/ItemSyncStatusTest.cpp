/*
 * Checks how an item's sync progress and folder flag are worked out from the named streams
 * attached to the file. The rounding rule is tested alone, then the full read runs against a
 * scratch file whose streams the tests write as "item:name". Reading must treat a missing, damaged
 * or oversized stream as no status, which shows as progress -1 and folder false.
 */
#include "shellext/common/ItemSyncStatus.h"

#include <gtest/gtest.h>

#include <string>

#include "shellext/common/MarkerReader.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The all-ones value is the one input that gives -1; its neighbour 0xFFFFFFFE is still capped to
// 100. Below the cap the remainder by 5 is dropped, so 99 becomes 95 and 4 becomes 0.
TEST(ClampProgressTest, RoundsDownToFivesAndCapsAtHundred) {
  const struct {
    uint32_t raw;
    int32_t progress;
  } cases[] = {
      {0, 0},
      {4, 0},
      {5, 5},
      {99, 95},
      {100, 100},
      {101, 100},
      {250, 100},
      {0x7FFFFFFF, 100},
      // Values with the top bit set are large percentages, not negative ones.
      {0x80000000u, 100},
      {0xFFFFFFFAu, 100},
      {0xFFFFFFFEu, 100},
      // All bits set: no transfer.
      {0xFFFFFFFFu, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(ClampProgress(c.raw), c.progress);
  }
}

class ItemSyncStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    item_ = scratch_ / L"item.tvls";
    ASSERT_TRUE(ScratchFolder::WriteBytes(item_, ""));
  }
  // Writing has to replace what the stream held before, because the table loops reuse one name for
  // records of different lengths.
  void WriteStream(const wchar_t* name, const std::string& bytes) {
    ASSERT_TRUE(ScratchFolder::WriteBytes(item_ + L":" + name, bytes));
  }

  ScratchFolder scratch_;
  std::wstring item_;
};

void ExpectStatus(const ItemSyncStatus& status, int32_t progress, bool isFolder) {
  EXPECT_EQ(status.progress, progress);
  EXPECT_EQ(status.isFolder, isFolder);
}

// Records are bencoded: "10:" is the length of the key qms_status and "i47e" the integer 47, which
// rounds down to 45. 4294967346 is 2^32 + 50, so its low half gives 50. A record lacking the
// closing "e" is damaged as a whole, even though its status could be read.
TEST_F(ItemSyncStatusTest, DecodesTheStatusRecord) {
  const struct {
    const char* record;
    int32_t progress;
    bool isFolder;
  } cases[] = {
      {"d10:qms_statusi47e8:qms_typei2ee", 45, true},
      {"d10:qms_statusi250ee", 100, false},
      {"d10:qms_statusi-1ee", -1, false},
      // The low 32 bits of the 64-bit value, taken unsigned.
      {"d10:qms_statusi4294967346ee", 50, false},
      {"d10:qms_statusi2147483648ee", 100, false},
      // Present but no integer: reads as 0.
      {"d10:qms_status2:47e", 0, false},
      {"d8:qms_typei1ee", -1, false},
      {"de", -1, false},
      // Not a dictionary, damaged, empty.
      {"li47ee", -1, false},
      {"d10:qms_statusi47e", -1, false},
      {"", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    WriteStream(L"com.talvero.Vove", c.record);
    ExpectStatus(ReadItemSyncStatus(item_), c.progress, c.isFolder);
  }
}

TEST_F(ItemSyncStatusTest, FirstStreamThatOpensDecides) {
  WriteStream(L"com.quillmarch.sync", "d10:qms_statusi30ee");
  ExpectStatus(ReadItemSyncStatus(item_), 30, false);

  // The product's own stream comes first and decides even when damaged.
  WriteStream(L"com.talvero.Vove", "d10:qms_st");
  ExpectStatus(ReadItemSyncStatus(item_), -1, false);
  // The explicit length 8 keeps the zero bytes, at which a plain C string would end. Alone this
  // stream would read as 10 (12 rounded down), so -1 shows that it was not consulted.
  WriteStream(L"QMSDOWN", std::string("\x0C\0\0\0\0\0\0\0", 8));
  ExpectStatus(ReadItemSyncStatus(item_), -1, false);
}

// The first four bytes are the value, lowest byte first, and the next four have no effect: 0C 00
// 00 00 is 12 and gives 10 whatever follows. A ninth byte is tolerated, and this stream never
// marks a folder.
TEST_F(ItemSyncStatusTest, RawProgressStream) {
  const struct {
    std::string bytes;
    int32_t progress;
  } cases[] = {
      {std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x00", 8), -1},
      {std::string("\x0C\x00\x00\x00\xFF\xFF\xFF\xFF", 8), 10},
      {std::string("\x64\x00\x00\x00\x00\x00\x00\x00\x99", 9), 100},
      {std::string("\x0C\x00\x00\x00", 4), -1},  // shorter than 8 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    WriteStream(L"QMSDOWN", c.bytes);
    ExpectStatus(ReadItemSyncStatus(item_), c.progress, false);
  }
}

TEST_F(ItemSyncStatusTest, NoStreamGivesNoStatus) {
  ExpectStatus(ReadItemSyncStatus(item_), -1, false);
  ExpectStatus(ReadItemSyncStatus(scratch_ / L"missing.tvls"), -1, false);
}

TEST_F(ItemSyncStatusTest, StatusStreamLargerThanOneMebibyteIsNoStatus) {
  std::string record = "d10:qms_statusi47ee";
  // Spaces after the record pad it to exactly the limit, which is still accepted; the one byte
  // added further down makes the same record count as no status.
  record.resize(kMaxMarkerSize, ' ');
  if (!ScratchFolder::WriteBytes(item_ + L":com.talvero.Vove", record)) {
    GTEST_SKIP() << "this file system cannot hold a named stream of 1 MiB";
  }
  ExpectStatus(ReadItemSyncStatus(item_), 45, false);

  record.push_back(' ');
  ASSERT_TRUE(ScratchFolder::WriteBytes(item_ + L":com.talvero.Vove", record));
  ExpectStatus(ReadItemSyncStatus(item_), -1, false);
}

}  // namespace
