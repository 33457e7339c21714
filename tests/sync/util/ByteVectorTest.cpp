#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sync/util/ByteVector.h"

namespace {

struct HexCase {
  std::vector<uint8_t> bytes;
  const char* hex;
};

class ByteVectorHexTest : public testing::TestWithParam<HexCase> {};

TEST_P(ByteVectorHexTest, BothTextFormsGiveTheUpperCaseDump) {
  const HexCase& c = GetParam();
  ByteVector bytes(c.bytes.begin(), c.bytes.end());
  const StringSerializable& text = bytes;  // as the formatter sees it
  std::string hex = c.hex;
  EXPECT_EQ(text.ToString(), hex);
  EXPECT_EQ(text.ToWString(), std::wstring(hex.begin(), hex.end()));
}

INSTANTIATE_TEST_SUITE_P(Dumps, ByteVectorHexTest,
                         testing::Values(HexCase{{}, ""}, HexCase{{0x00, 0xAB, 0x10}, "00AB10"},
                                         HexCase{{0xFF, 0x0F, 0xF0, 0x7E, 0x09}, "FF0FF07E09"}));

TEST(ByteVectorTest, GrowingKeepsWhatTheStorageHeld) {
  // The buffer is about to be overwritten by its filler, so growing it must
  // not spend time zeroing: bytes come back as the storage left them.
  ByteVector bytes(4, 0x5A);
  const uint8_t* storage = bytes.data();
  bytes.resize(0);
  bytes.resize(4);
  ASSERT_EQ(bytes.data(), storage);
  EXPECT_EQ(bytes.ToString(), "5A5A5A5A");
}

TEST(ByteVectorTest, IsDestroyedThroughItsInterface) {
  std::unique_ptr<StringSerializable> text(new ByteVector{0x01, 0x02});
  EXPECT_EQ(text->ToString(), "0102");
}

}  // namespace
