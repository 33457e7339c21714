/*
 * Checks the built-in English texts from their raw bytes up to the strings that are loaded as
 * defaults. BuildEnglishStrings must run first: it sets up the pointers and lengths per entry,
 * which lead into the wide copy of the table. LoadDefaultStrings then fills LocalizedStrings from
 * these texts with the placeholders replaced. The placeholder cases at the end need no table and
 * use no fixture.
 */
#include "shellext/menu/EnglishStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sync/util/string/LocalizedStrings.h"

namespace {

// The texts this system shows, exactly as the table must hold them.
struct ShownEntry {
  int index;
  const wchar_t* text;
};
const ShownEntry kShownEntries[] = {
    {0, L"B"},
    {1, L"EB"},
    {2, L"GB"},
    {3, L"kB"},
    {4, L"MB"},
    {5, L"PB"},
    {6, L"TB"},
    {259, L"Cancel receiving"},
    {260, L"Remove from all devices"},
    {261, L"Remove from this device"},
    {262, L"Share with %APPNAME%"},
    {263, L"Vove to this device"},
};

// Takes the stored length instead of stopping at a NUL, so that texts with NULs inside come back
// whole.
std::wstring English(int i) { return std::wstring(EnglishStrings[i], EnglishLengths[i]); }

class EnglishStringsTest : public testing::Test {
 protected:
  void SetUp() override { BuildEnglishStrings(); }
};

// 309 ASCII texts, each ended by a zero byte, then three more zero bytes;
// 0x01 only twice, both in entry 10.
TEST_F(EnglishStringsTest, TheCompiledTableHasItsLayout) {
  // The size is unsigned: without this check, size - 3 in the loop could wrap to a huge bound.
  ASSERT_GT(EnglishTableSize, 3u);
  int texts = 0;
  int markers = 0;
  int markerText = -1;
  size_t at = 0;
  // Stops short of the three closing zero bytes, so that each zero counted here ends a text.
  for (; at < EnglishTableSize - 3; ++at) {
    const unsigned char byte = static_cast<unsigned char>(EnglishTable[at]);
    EXPECT_LT(byte, 0x80) << "byte " << at;
    if (byte == 0) ++texts;
    if (byte == 1) {
      ++markers;
      // The number of texts ended so far is the index of the one being read: a marker met after
      // ten zeros is in entry 10.
      markerText = texts;
    }
  }
  EXPECT_EQ(texts, kLocalizedStringCount);
  // The byte before the closing three must be the last text's own terminator.
  EXPECT_EQ(EnglishTable[EnglishTableSize - 4], '\0');
  EXPECT_EQ(std::string(EnglishTable + EnglishTableSize - 3, 3), std::string(3, '\0'));
  EXPECT_EQ(markers, 2);
  EXPECT_EQ(markerText, 10);
}

TEST_F(EnglishStringsTest, EachTextFollowsTheOneBeforeInTheWideCopy) {
  ASSERT_EQ(EnglishTableWide.size(), EnglishTableSize);
  const wchar_t* expected = EnglishTableWide.data();
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    // Compares addresses, not characters. It stops at the first mismatch because each expected
    // address builds on the one before.
    ASSERT_EQ(EnglishStrings[i], expected) << "entry " << i;
    EXPECT_EQ(EnglishStrings[i][EnglishLengths[i]], L'\0') << "entry " << i;
    // The extra 1 steps over the terminator: entry 0, "B", has length 1, so entry 1 starts at
    // offset 2.
    expected += EnglishLengths[i] + 1;
  }
  EXPECT_EQ(expected, EnglishTableWide.data() + EnglishTableSize - 3);
}

// The markers become NULs inside the text, and count in its length.
TEST_F(EnglishStringsTest, EmbeddedNulsCountInTheLength) {
  // 24 is 17 characters, a NUL, 5 characters and a NUL. Without the count the expected string
  // would end at the first NUL.
  EXPECT_EQ(English(10), std::wstring(L"Log files (*.log)\0*.log\0", 24));
  EXPECT_EQ(std::wstring(EnglishStrings[10]), L"Log files (*.log)");
}

TEST_F(EnglishStringsTest, ShownEntriesHoldTheirTexts) {
  for (const ShownEntry& entry : kShownEntries) {
    EXPECT_EQ(English(entry.index), entry.text) << "entry " << entry.index;
  }
}

// Several indices share one text; a translation reaches all of them.
TEST_F(EnglishStringsTest, EightTextsAreRepeated) {
  std::map<std::wstring, int> uses;
  for (int i = 0; i < kLocalizedStringCount; ++i) ++uses[English(i)];
  int repeated = 0;
  // Counts distinct texts, not extra uses: "OK" with its three uses adds one.
  for (const auto& use : uses) repeated += use.second > 1 ? 1 : 0;
  EXPECT_EQ(repeated, 8);
  EXPECT_EQ(uses[L"OK"], 3);
}

TEST_F(EnglishStringsTest, DefaultsAreTheEnglishTextsWithTheProductsNames) {
  LoadDefaultStrings();
  EXPECT_EQ(LocalizedStrings[262], L"Share with Talvero Vove");
  EXPECT_EQ(LocalizedStrings[259], L"Cancel receiving");
  EXPECT_EQ(LocalizedStrings[3], L"kB");
  // Stored up to the first NUL.
  EXPECT_EQ(LocalizedStrings[10], L"Log files (*.log)");
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    // Built from the bare pointer, so it ends at the first NUL just as the stored default does.
    std::wstring expected = EnglishStrings[i];
    ReplaceAppNamePlaceholders(expected);
    EXPECT_EQ(LocalizedStrings[i], expected) << "entry " << i;
    EXPECT_EQ(LocalizedStrings[i].find(L"%APP"), std::wstring::npos) << "entry " << i;
  }
}

TEST(ReplaceAppNamePlaceholdersTest, Cases) {
  // Matching is case-sensitive and needs both percent signs. In "%APPNAME%APPNAME%" the first
  // match uses up the middle sign, so the rest is no placeholder and stays.
  const struct {
    const wchar_t* text;
    const wchar_t* expected;
  } cases[] = {
      {L"Share with %APPNAME%", L"Share with Talvero Vove"},
      {L"%APPSHORTNAME% is offline", L"Vove is offline"},
      {L"%APPNAME% or %APPNAME%", L"Talvero Vove or Talvero Vove"},
      {L"%APPNAME%%APPSHORTNAME%%APPNAME%", L"Talvero VoveVoveTalvero Vove"},
      {L"%appname% %AppName% %APPNAME", L"%appname% %AppName% %APPNAME"},
      {L"%APP%APPNAME%NAME%", L"%APPTalvero VoveNAME%"},
      // The first pass's result is searched by the second, the inserted
      // names are not.
      {L"%APPSHORT%APPNAME%NAME%", L"%APPSHORTTalvero VoveNAME%"},
      {L"%APPNAME%APPNAME%", L"Talvero VoveAPPNAME%"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    std::wstring text = c.text;
    ReplaceAppNamePlaceholders(text);
    EXPECT_EQ(text, c.expected) << "text: " << testing::PrintToString(std::wstring(c.text));
  }
}

}  // namespace
