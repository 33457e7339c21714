/*
 * Checks that a file id prints as its high and low halves with a colon between them, as wide text
 * and through the StringSerializable interface.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sync/fs/util/SyncFileInfo.h"

namespace {

TEST(FileIdTest, TextIsBothHalvesInDecimal) {
  struct Case {
    uint64_t high;
    uint64_t low;
    const char* text;
  };
  const Case cases[] = {
      {1, 2, "1:2"},
      {0, 0, "0:0"},
      {0xFFFFFFFF, 4000000000u, "4294967295:4000000000"},
  };
  for (const Case& c : cases) {
    SyncFileInfo::FileID id(c.high, c.low);
    // The expected text is plain ASCII, so widening it character by character is exact.
    const std::string text = c.text;
    EXPECT_EQ(id.ToWString(), std::wstring(text.begin(), text.end()));
    // Through the interface, as the formatter's O conversion prints it.
    std::unique_ptr<StringSerializable> serializable(new SyncFileInfo::FileID(c.high, c.low));
    EXPECT_EQ(serializable->ToString(), text);
  }
}

}  // namespace
