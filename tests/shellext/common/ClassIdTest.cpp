/*
 * Checks that a class index gives the same identifier by each route: the text made on demand, the
 * text built at load and the binary CLSID. The expected texts are written out in full, so an
 * accidental change to an identifier fails here.
 */
#include "shellext/common/ClassId.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include "shellext/common/ProductVersion.h"

namespace {

TEST(ClassIdTest, TextsFollowTheTemplateAndTheVersion) {
  const struct {
    ClassIdIndex index;
    const wchar_t* text;
  } cases[] = {
      {ClassIdIndex::ContextMenuUser, L"{6B2E0D00-A7C4-0002-0702-3E81F5096B2D}"},
      {ClassIdIndex::FileIconUser, L"{6B2E0D01-A7C4-0002-0702-3E81F5096B2D}"},
      {ClassIdIndex::RWFolderOverlay, L"{6B2E0D02-A7C4-0002-0702-3E81F5096B2D}"},
      {ClassIdIndex::ROFolderOverlay, L"{6B2E0D03-A7C4-0002-0702-3E81F5096B2D}"},
      {ClassIdIndex::DoneOverlay, L"{6B2E0D04-A7C4-0002-0702-3E81F5096B2D}"},
      {ClassIdIndex::ContextMenuMachine, L"{6B2E0D05-A7C4-0002-0702-3E81F5096B2D}"},
      {ClassIdIndex::FileIconMachine, L"{6B2E0D06-A7C4-0002-0702-3E81F5096B2D}"},
  };
  for (const auto& c : cases) {
    const uint8_t index = static_cast<uint8_t>(c.index);
    // Cast to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(index));
    EXPECT_EQ(MakeClassIdString(index), c.text);
    // The strings built at load are the same texts.
    EXPECT_EQ(ClassIdString(c.index), c.text);

    // The GUID that DllGetClassObject compares with is the same identifier.
    CLSID parsed = {};
    ASSERT_EQ(CLSIDFromString(c.text, &parsed), NOERROR);
    EXPECT_TRUE(IsEqualCLSID(MakeClassId(c.index), parsed));
  }
  // Two digits of upper-case hexadecimal for any index.
  EXPECT_EQ(MakeClassIdString(0xAB), L"{6B2E0DAB-A7C4-0002-0702-3E81F5096B2D}");
}

// The identifiers above carry 0002-0702 in their middle groups, so a new version needs new texts
// there too.
TEST(ClassIdTest, VersionText) { EXPECT_EQ(GetVersionString(), L"2.7.2"); }

}  // namespace
