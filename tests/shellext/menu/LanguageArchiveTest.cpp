/*
 * Checks how translations get from a zip archive into LocalizedStrings. BuildLanguageList turns
 * entry names such as "Dutch!nl.txt" into LanguageList, LoadLanguageFile pairs the lines of
 * english.txt with those of one language file, and InitLocalization picks a language by its packed
 * code. Some tests read the archive in this program's own resources, others small zips built in
 * memory. LanguageList, LocalizedStrings and ModuleHandle are globals, so tests that look at the
 * strings use a fixture that resets strings and module, and the list must be built before its
 * entries are used.
 */
#include "shellext/menu/LanguageArchive.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/EnglishStrings.h"
#include "shellext/menu/LanguageText.h"
#include "support/ArchiveLines.h"
#include "support/MemoryContainer.h"
#include "support/ZipBuilder.h"
#include "sync/util/HeapBlock.h"
#include "sync/util/ResourceData.h"
#include "sync/util/ZipReader.h"
#include "sync/util/string/LocalizedStrings.h"

namespace {

// This program carries the shipped language archive as its resource "BIN"
// 111, packed by the build's own rule.
HMODULE Self() { return GetModuleHandleW(nullptr); }

// letters is null for English alone, whose list entry has code 0 and an empty file name. For the
// others, name, "!", letters and ".txt" make up the name of the archive entry.
struct ShippedLanguage {
  const char* name;
  const char* letters;
  const wchar_t* fileName;
};
// The archive's languages in the list's order (English sorts among them).
const ShippedLanguage kShippedLanguages[] = {
    {"Chinese (China)", "zhCN", L"Chinese (China)!zhCN.txt"},
    {"Dutch", "nl", L"Dutch!nl.txt"},
    {"English", nullptr, L""},
    {"French", "fr", L"French!fr.txt"},
    {"German", "de", L"German!de.txt"},
    {"Italian", "it", L"Italian!it.txt"},
    {"Japanese", "ja", L"Japanese!ja.txt"},
    {"Korean", "ko", L"Korean!ko.txt"},
    {"Portuguese (Brazil)", "ptBR", L"Portuguese (Brazil)!ptBR.txt"},
    {"Russian", "ru", L"Russian!ru.txt"},
    {"Spanish (Traditional)", "esES", L"Spanish (Traditional)!esES.txt"},
};

// The entries this system shows.
const int kShownEntries[] = {1, 2, 3, 4, 5, 6, 259, 260, 261, 262, 263};
const int kMenuLabels[] = {259, 260, 261, 262, 263};

int32_t Code(const char* letters) { return PackLanguageCode(letters, std::strlen(letters)); }

using archivelines::RawLines;
using archivelines::Wide;

// What a language file says for one English text that has no escapes.
std::wstring ExpectedTranslation(const std::vector<std::string>& english,
                                 const std::vector<std::string>& language, int entry) {
  const std::wstring text(EnglishStrings[entry], EnglishLengths[entry]);
  // Line k of one file answers line k of the other, so the index of the English line finds the
  // translation. The first match wins, as in LoadLanguageFile, and the search ends with the
  // shorter file.
  for (size_t k = 0; k < english.size() && k < language.size(); ++k) {
    if (Wide(english[k]) != text) continue;
    std::wstring translation = Wide(language[k]);
    // A trailing * only marks where the text ends, so that blanks before it survive: "Statut : *"
    // stands for "Statut : ".
    if (!translation.empty() && translation.back() == L'*') translation.pop_back();
    ReplaceAppNamePlaceholders(translation);
    return translation;
  }
  // Without a match the result names the entry, so the comparison fails with a readable cause
  // rather than with an empty string.
  return L"(no line for entry " + std::to_wstring(entry) + L")";
}

// Every test starts from the English defaults, as the set-up does.
class LocalizationTest : public testing::Test {
 protected:
  void SetUp() override {
    ModuleHandle = Self();
    BuildEnglishStrings();
    LoadDefaultStrings();
    for (int i = 0; i < kLocalizedStringCount; ++i) defaults_[i] = LocalizedStrings[i];
  }

  std::wstring defaults_[kLocalizedStringCount];
};

TEST(PackLanguageCodeTest, Cases) {
  // The first letter goes into the lowest byte: 'f' is 0x66 and 'r' is 0x72, so "fr" gives 0x7266.
  EXPECT_EQ(Code("fr"), 0x7266);
  EXPECT_EQ(Code("zhCN"), 0x4E43687A);
  EXPECT_EQ(Code("ptBR"), 0x52427470);
  EXPECT_EQ(Code(""), 0);
  // A fifth letter is added into the low byte again.
  EXPECT_EQ(Code("abcda"), 0x64636261 + 0x61);
  EXPECT_EQ(PackLanguageCode("\xFF\xFF\xFF\xFF", 4), -1);
}

// The archive as the build packs it: every entry deflated, english.txt
// first, then the languages in the table's order, nothing else.
TEST(ShippedArchiveTest, EntriesAreDeflatedInTheirOrder) {
  ResourceData resource(Self(), kLanguageArchiveId, kLanguageArchiveType);
  ASSERT_EQ(resource.Error(), 0u);
  const auto* bytes = static_cast<const uint8_t*>(resource.Data());
  const uint64_t size = resource.Size();
  // Zip numbers are little-endian and may lie at odd offsets, so they are put together byte by
  // byte; get32 joins two of these, low half first.
  auto get16 = [&](uint64_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
  auto get32 = [&](uint64_t at) { return get16(at) | get16(at + 2) << 16; };

  std::vector<std::string> names;
  uint64_t at = 0;
  // The walk follows the local file headers, each with a fixed part of 30 bytes that opens with
  // this signature. It ends at the first other signature, as where the central directory starts,
  // or when no full header fits any more.
  while (at + 30 <= size && get32(at) == 0x04034B50) {
    const uint32_t method = get16(at + 8);
    const uint32_t compressed = get32(at + 18);
    const uint32_t uncompressed = get32(at + 22);
    const uint32_t nameLength = get16(at + 26);
    const uint32_t extraLength = get16(at + 28);
    std::string name(reinterpret_cast<const char*>(bytes + at + 30), nameLength);
    EXPECT_EQ(method, 8u) << name;
    EXPECT_LT(compressed, uncompressed) << name;
    names.push_back(name);
    // This step needs the compressed size in the header itself. A packer that writes the sizes
    // after the data and leaves 0 here would send the walk astray.
    at += 30 + nameLength + extraLength + compressed;
  }
  std::vector<std::string> expected = {"english.txt"};
  for (const ShippedLanguage& language : kShippedLanguages) {
    if (language.letters)
      expected.push_back(language.name + std::string("!") + language.letters + ".txt");
  }
  EXPECT_EQ(names, expected);
}

TEST(ShippedArchiveTest, ListsItsTenLanguagesAndEnglishByName) {
  ZipReader reader;
  reader.Open(std::make_shared<ResourceData>(Self(), kLanguageArchiveId, kLanguageArchiveType));
  BuildLanguageList(reader);
  ASSERT_EQ(LanguageList.size(), std::size(kShippedLanguages));
  for (size_t i = 0; i < LanguageList.size(); ++i) {
    const ShippedLanguage& expected = kShippedLanguages[i];
    EXPECT_STREQ(LanguageList[i].name, expected.name);
    EXPECT_EQ(LanguageList[i].code, expected.letters ? Code(expected.letters) : 0) << expected.name;
    EXPECT_EQ(LanguageList[i].fileName, expected.fileName);
  }
}

// english.txt pairs the table with the translations: it must hold every
// entry's text, escaped, but entry 10's, and lines of no entry.
TEST_F(LocalizationTest, TheShippedEnglishTextHoldsEveryEntryButTen) {
  ZipReader reader;
  reader.Open(std::make_shared<ResourceData>(Self(), kLanguageArchiveId, kLanguageArchiveType));
  // The lines are cut, shortened and unescaped inside this buffer, so it must outlive the loop.
  HeapBlock<wchar_t> text(ReadZipTextFile(reader, kEnglishTextName));
  ASSERT_TRUE(text);
  std::vector<std::wstring> lines;
  wchar_t* next = nullptr;
  for (wchar_t* line = FirstLanguageLine(text.get()); line; line = next) {
    // The split comes first: it yields the start of the next line and makes this one a string of
    // its own, which can then be shortened without losing the rest.
    next = SplitLanguageLine(line);
    const size_t length = std::wcslen(line);
    if (length != 0 && line[length - 1] == L'*') line[length - 1] = L'\0';
    lines.emplace_back(line, UnescapeLanguageLine(line));
  }
  EXPECT_EQ(lines.size(), 336u);
  int unmatched = static_cast<int>(lines.size());
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    const std::wstring english(EnglishStrings[i], EnglishLengths[i]);
    int found = 0;
    // Counting instead of stopping at the first hit also catches a line that appears twice.
    // Entries that share a text, such as 236 and 255, both find the same single line.
    for (const std::wstring& line : lines) found += line == english ? 1 : 0;
    EXPECT_EQ(found, i == 10 ? 0 : 1) << "entry " << i;
  }
  for (const std::wstring& line : lines) {
    for (int i = 0; i < kLocalizedStringCount; ++i) {
      if (line == std::wstring(EnglishStrings[i], EnglishLengths[i])) {
        --unmatched;
        // One match is enough: without the break, a line used by several entries would be
        // subtracted several times and unmatched would come out too low.
        break;
      }
    }
  }
  EXPECT_GT(unmatched, 0);
}

// Each language file gives the shown texts their translations: the menu
// labels in every language differ from the English ones.
TEST_F(LocalizationTest, EveryShippedLanguageTranslatesTheShownTexts) {
  ZipReader reader;
  reader.Open(std::make_shared<ResourceData>(Self(), kLanguageArchiveId, kLanguageArchiveType));
  BuildLanguageList(reader);
  const std::vector<std::string> english = RawLines(reader, kEnglishTextName);
  ASSERT_EQ(english.size(), 336u);
  int languages = 0;
  for (const LanguageEntry& entry : std::vector<LanguageEntry>(LanguageList)) {
    if (entry.fileName.empty()) continue;
    ++languages;
    const std::vector<std::string> language = RawLines(reader, entry.fileName);
    // Pairing goes by line position, so one line more or less would shift the translations after
    // it.
    EXPECT_EQ(language.size(), english.size()) << entry.name;
    // Goes back to English first, so that a text this language fails to set cannot pass with the
    // previous language's translation.
    LoadDefaultStrings();
    LoadLanguageFile(reader, entry);
    for (int i : kShownEntries) {
      EXPECT_EQ(LocalizedStrings[i], ExpectedTranslation(english, language, i))
          << entry.name << ", entry " << i;
    }
    for (int i : kMenuLabels) {
      EXPECT_NE(LocalizedStrings[i], defaults_[i]) << entry.name << ", entry " << i;
    }
  }
  EXPECT_EQ(languages, 10);
}

TEST(BuildLanguageListTest, NamesCodesAndOrder) {
  ZipBuilder zip;
  // Names without a "!", here "version" and "english.txt", are no languages. The literal is split
  // after \xA7 because the 'a' of "ais" would otherwise be read as one more hex digit.
  for (const char* name : {"version", "english.txt", "Zulu!zu.txt", "Klingon!", "Nocode!.txt",
                           "A language name longer than thirty-one bytes!xx.txt",
                           "Fran\xC3\xA7"
                           "ais!fr.txt",
                           "two!bangs!ab.txt", "Bare!de"}) {
    zip.Add(name, "x\n", true);
  }
  ZipReader reader;
  reader.Open(MemoryContainer::Make(zip.Build()));
  BuildLanguageList(reader);

  // The name ends at the first "!" and is cut to 31 bytes, while fileName stays whole so that the
  // entry can still be found in the zip. The code is packed from what follows, without ".txt":
  // "bangs!ab" for the last case. With nothing after the "!" it is -1, with only ".txt" it is 0.
  // The order goes by bytes, capitals first, which puts "two" after "Zulu".
  const struct {
    const char* name;
    int32_t code;
    const wchar_t* fileName;
  } expected[] = {
      {"A language name longer than thi", Code("xx"),
       L"A language name longer than thirty-one bytes!xx.txt"},
      {"Bare", Code("de"), L"Bare!de"},
      {"English", 0, L""},
      {"Fran\xC3\xA7"
       "ais",
       Code("fr"), L"Fran\u00E7ais!fr.txt"},
      {"Klingon", -1, L"Klingon!"},
      {"Nocode", 0, L"Nocode!.txt"},
      {"Zulu", Code("zu"), L"Zulu!zu.txt"},
      {"two", Code("bangs!ab"), L"two!bangs!ab.txt"},
  };
  ASSERT_EQ(LanguageList.size(), std::size(expected));
  for (size_t i = 0; i < LanguageList.size(); ++i) {
    EXPECT_STREQ(LanguageList[i].name, expected[i].name) << i;
    EXPECT_EQ(LanguageList[i].code, expected[i].code) << expected[i].name;
    EXPECT_EQ(LanguageList[i].fileName, expected[i].fileName) << expected[i].name;
  }
}

// ToUtf8 gives an empty text when it cannot have memory; nothing short of a
// fake heap makes it fail, so the converted form is given here. Such a name
// is no language: nothing is taken from the empty text.
TEST(BuildLanguageListTest, ANameThatCouldNotBeConvertedIsNoLanguage) {
  LanguageEntry entry;
  // An arbitrary mark, to show that a refused name leaves the entry's code as it was.
  entry.code = 7;
  EXPECT_FALSE(ReadLanguageEntryName(L"German!de.txt", "", entry));
  EXPECT_STREQ(entry.name, "");
  EXPECT_EQ(entry.code, 7);
  EXPECT_TRUE(entry.fileName.empty());

  // The same name converted is one.
  ASSERT_TRUE(ReadLanguageEntryName(L"German!de.txt", "German!de.txt", entry));
  EXPECT_STREQ(entry.name, "German");
  EXPECT_EQ(entry.code, Code("de"));
  EXPECT_EQ(entry.fileName, L"German!de.txt");
}

TEST(BuildLanguageListTest, AnArchiveThatDidNotOpenListsEnglishAlone) {
  ZipReader reader;
  reader.Open(MemoryContainer::Make("not an archive"));
  BuildLanguageList(reader);
  ASSERT_EQ(LanguageList.size(), 1u);
  EXPECT_STREQ(LanguageList[0].name, "English");
  EXPECT_EQ(LanguageList[0].code, 0);
  EXPECT_TRUE(LanguageList[0].fileName.empty());
}

std::wstring ReadText(ZipReader& reader, const std::wstring& name, bool* found) {
  // found keeps apart an entry that is there but empty and one that could not be read, as both
  // return an empty string.
  HeapBlock<wchar_t> text(ReadZipTextFile(reader, name));
  *found = text != nullptr;
  return text ? std::wstring(text.get()) : std::wstring();
}

TEST(ReadZipTextFileTest, DecodesUtf8WithOrWithoutAMark) {
  // A leading byte-order mark is not part of the text: an entry made of nothing but the mark reads
  // as empty, yet counts as found.
  const struct {
    const char* name;
    std::string bytes;
    const wchar_t* text;
  } cases[] = {
      {"plain.txt", "Teilen\nEmpfang\n", L"Teilen\nEmpfang\n"},
      {"utf8.txt", "Ger\xC3\xA4t \xE5\x90\x8C\xE6\xAD\xA5", L"Ger\u00E4t \u540C\u6B65"},
      {"mark.txt", "\xEF\xBB\xBFGer\xC3\xA4t", L"Ger\u00E4t"},
      {"markonly.txt", "\xEF\xBB\xBF", L""},
      {"empty.txt", "", L""},
  };
  ZipBuilder zip;
  for (const auto& c : cases) zip.Add(c.name, c.bytes, true);
  ZipReader reader;
  reader.Open(MemoryContainer::Make(zip.Build()));
  for (const auto& c : cases) {
    bool found = false;
    EXPECT_EQ(ReadText(reader, Wide(c.name), &found), c.text) << c.name;
    EXPECT_TRUE(found) << c.name;
  }
}

TEST(ReadZipTextFileTest, AnEntryThatCannotBeReadIsNull) {
  ZipEntry damaged;
  damaged.name = "damaged.txt";
  damaged.data = "Teilen\n";
  damaged.deflate = true;
  damaged.fakeCrc = true;
  // The data itself is in order; only the stored checksum disagrees with it, and that alone must
  // make the read fail.
  damaged.crc = 0x12345678;
  ZipReader reader;
  reader.Open(MemoryContainer::Make(ZipBuilder().Add(damaged).Build()));
  bool found = true;
  ReadText(reader, L"damaged.txt", &found);
  EXPECT_FALSE(found);
  ReadText(reader, L"missing.txt", &found);
  EXPECT_FALSE(found);
}

// An entry that claims the largest size the reader accepts (2 GB, backed by
// enough compressed bytes): a 32-bit process cannot allocate it. The read
// fails as if the entry were missing, and the defaults stay; the process
// goes on. A 64-bit process gets the block, and the read then fails on the
// entry's bytes, which are no deflate data.
TEST_F(LocalizationTest, AnEntryTooLargeForTheProcessReadsAsMissing) {
  ZipEntry huge;
  huge.name = "Huge!hg.txt";
  huge.method = 8;
  huge.rawPayload = true;
  // 0xFF opens a deflate block of the reserved type: no data.
  huge.payload = std::string(INT_MAX / 1032 + 4096, '\xFF');
  huge.fakeUncompressed = true;
  huge.uncompressedSize = INT_MAX;
  ZipReader reader;
  reader.Open(MemoryContainer::Make(
      ZipBuilder().Add("english.txt", "Cancel receiving\n", true).Add(huge).Build()));
  // Checks the test's own premise: if malloc did hand out the block, the read below would not be
  // meeting a refused allocation.
  if (sizeof(void*) == 4) {
    void* block = std::malloc(INT_MAX);
    EXPECT_EQ(block, nullptr) << "this case needs the 2 GB block to be refused";
    std::free(block);
  }

  bool found = true;
  ReadText(reader, L"Huge!hg.txt", &found);
  EXPECT_FALSE(found);

  BuildLanguageList(reader);
  ASSERT_EQ(LanguageList.size(), 2u);
  LoadLanguageFile(reader, LanguageList[1]);
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    EXPECT_EQ(LocalizedStrings[i], defaults_[i]) << "entry " << i;
  }
  // The reader still reads what it can.
  EXPECT_EQ(ReadText(reader, L"english.txt", &found), L"Cancel receiving\n");
}

struct PairingCase {
  const char* what;
  std::string english;                                // english.txt
  std::string language;                               // the language file
  std::vector<std::pair<int, std::wstring>> changed;  // every other entry keeps its default
};

// GoogleTest picks this overload up by itself and shows the description for a case's parameter
// instead of its raw bytes.
void PrintTo(const PairingCase& c, std::ostream* os) { *os << c.what; }

class LoadLanguageFileTest : public LocalizationTest,
                             public testing::WithParamInterface<PairingCase> {};

TEST_P(LoadLanguageFileTest, PairsLinesWithTheTable) {
  const PairingCase& c = GetParam();
  ZipReader reader;
  reader.Open(MemoryContainer::Make(ZipBuilder()
                                        .Add("english.txt", c.english, true)
                                        .Add("Test!tt.txt", c.language, true)
                                        .Build()));
  BuildLanguageList(reader);
  ASSERT_EQ(LanguageList.size(), 2u);
  // Confirms what the next call relies on: index 1 is the zip's language because "English" sorts
  // before "Test".
  ASSERT_EQ(LanguageList[1].fileName, L"Test!tt.txt");
  LoadLanguageFile(reader, LanguageList[1]);

  // Starting from a full copy of the defaults means that an entry changed by mistake is caught as
  // well.
  std::vector<std::wstring> expected(defaults_, defaults_ + kLocalizedStringCount);
  for (const auto& change : c.changed) expected[change.first] = change.second;
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    EXPECT_EQ(LocalizedStrings[i], expected[i]) << "entry " << i;
  }
}

// Lines are paired by position. "\nEins\nZwei\n" holds three, the first one empty, so 259 becomes
// empty, 260 "Eins" and 261 "Zwei"; empty lines further on vanish, so after "Eins" and several
// line breaks "Zwei" is still the second line. Escapes are resolved on both sides before use: a
// backslash and n become a line break, a doubled backslash one, and a lone backslash at the end is
// dropped. One match fills each entry with that text, as "OK" does for 236, 255 and 305, and a
// second "OK" line no longer changes them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadLanguageFileTest,
    testing::Values(
        PairingCase{"line k pairs with line k; a repeated table text takes it everywhere",
                    "Cancel\nOK\n",
                    "Abbrechen\nOkay\n",
                    {{237, L"Abbrechen"},
                     {256, L"Abbrechen"},
                     {236, L"Okay"},
                     {255, L"Okay"},
                     {305, L"Okay"}}},
        PairingCase{"of two pairs with one English text the first wins",
                    "OK\nOK\n",
                    "Erst\nZweit\n",
                    {{236, L"Erst"}, {255, L"Erst"}, {305, L"Erst"}}},
        PairingCase{
            "|| ends the translation", "Cancel receiving\n", "Emp||fang\n", {{259, L"Emp"}}},
        PairingCase{"a lone * is an empty translation", "Cancel receiving\n", "*\n", {{259, L""}}},
        PairingCase{"a * keeps a trailing blank on both sides",
                    "Sync status: *\n",
                    "Statut : *\n",
                    {{272, L"Statut : "}}},
        PairingCase{"empty lines vanish and stand for no translation",
                    "Cancel receiving\n\nRemove from all devices\n",
                    "Eins\n\n\n\nZwei\n",
                    {{259, L"Eins"}, {260, L"Zwei"}}},
        PairingCase{"a leading line break is an empty first line",
                    "Cancel receiving\nRemove from all devices\nRemove from this device\n",
                    "\nEins\nZwei\n",
                    {{259, L""}, {260, L"Eins"}, {261, L"Zwei"}}},
        PairingCase{"escapes on both sides",
                    "%APPNAME% keeps your folders in sync across all of your devices.\\n\\n"
                    "Choose a folder to get started.\n",
                    "A\\nB\\\\C\\\n",
                    {{249, L"A\nB\\C"}}},
        PairingCase{"the product's names are put into translations",
                    "Share with %APPNAME%\n",
                    "Mit %APPNAME% teilen (%APPSHORTNAME%)\n",
                    {{262, L"Mit Talvero Vove teilen (Vove)"}}},
        PairingCase{"an English line of no entry is passed over",
                    "No such text\nCancel receiving\n",
                    "Nichts\nAbbrechen\n",
                    {{259, L"Abbrechen"}}},
        PairingCase{"a shorter language file ends the pairing",
                    "Cancel receiving\nRemove from all devices\n",
                    "Eins\n",
                    {{259, L"Eins"}}},
        PairingCase{"lines beyond english.txt are ignored",
                    "Cancel receiving\n",
                    "Eins\nZwei\nDrei\n",
                    {{259, L"Eins"}}},
        PairingCase{"CR LF ends and a byte-order mark",
                    "\xEF\xBB\xBF"
                    "Cancel receiving\r\nRemove from all devices\r\n",
                    "\xEF\xBB\xBF"
                    "Eins\r\nZwei\r\n",
                    {{259, L"Eins"}, {260, L"Zwei"}}},
        PairingCase{"letter case and blanks count",
                    "cancel receiving\nRemove from all devices \n",
                    "Eins\nZwei\n",
                    {}},
        PairingCase{"UTF-8 translations",
                    "Cancel receiving\n",
                    "\xE5\x8F\x96\xE6\xB6\x88\xE6\x8E\xA5\xE6\x94\xB6\n",
                    {{259, L"\u53D6\u6D88\u63A5\u6536"}}}));

TEST_F(LocalizationTest, WithoutBothTextsNothingIsTranslated) {
  const struct {
    const char* what;
    ZipBuilder zip;
  } cases[] = {
      {"no english.txt", ZipBuilder().Add("Test!tt.txt", "Eins\n", true)},
      {"no language file", ZipBuilder().Add("english.txt", "Cancel receiving\n", true)},
  };
  for (auto c : cases) {
    ZipReader reader;
    reader.Open(MemoryContainer::Make(c.zip.Build()));
    // The entry is made by hand because a zip without a language file would put none for it in the
    // list.
    LanguageEntry entry;
    std::strcpy(entry.name, "Test");
    entry.code = Code("tt");
    entry.fileName = L"Test!tt.txt";
    LoadLanguageFile(reader, entry);
    EXPECT_EQ(LocalizedStrings[259], defaults_[259]) << c.what;
  }
}

// A code of 0 or more is both the full and the short code; the search takes
// the first entry of the list with it.
TEST_F(LocalizationTest, AGivenCodeChoosesTheLanguage) {
  // This reader serves the expected texts only. InitLocalization finds the archive by itself
  // through ModuleHandle, which SetUp points at this program.
  ZipReader reader;
  reader.Open(std::make_shared<ResourceData>(Self(), kLanguageArchiveId, kLanguageArchiveType));
  const std::vector<std::string> english = RawLines(reader, kEnglishTextName);
  // Codes are compared whole: "frFR" packs to 0x52467266, not to the 0x7266 of "fr", and "pt" does
  // not match "ptBR", so both end in English.
  const struct {
    const char* letters;
    const wchar_t* fileName;  // null: English
  } cases[] = {
      {"fr", L"French!fr.txt"},
      {"ptBR", L"Portuguese (Brazil)!ptBR.txt"},
      {"zhCN", L"Chinese (China)!zhCN.txt"},
      {"de", L"German!de.txt"},
      {"frFR", nullptr},
      {"pt", nullptr},
      {"xx", nullptr},
  };
  for (const auto& c : cases) {
    LoadDefaultStrings();
    InitLocalization(Code(c.letters));
    // For English, english.txt serves as its own translation, so each label is expected to keep
    // its English text.
    const std::vector<std::string> language = c.fileName ? RawLines(reader, c.fileName) : english;
    for (int i : kMenuLabels) {
      EXPECT_EQ(LocalizedStrings[i], ExpectedTranslation(english, language, i))
          << c.letters << ", entry " << i;
    }
  }
}

TEST_F(LocalizationTest, AModuleWithoutTheArchiveKeepsTheDefaults) {
  // A loaded module that has no such archive among its resources. The next test's SetUp sets the
  // handle back.
  ModuleHandle = GetModuleHandleW(L"kernel32.dll");
  // SetUp has already loaded the defaults, so without these marks the test would pass even if
  // InitLocalization did nothing to the strings.
  for (int i : kMenuLabels) LocalizedStrings[i] = L"stale";
  InitLocalization(Code("fr"));
  ASSERT_EQ(LanguageList.size(), 1u);
  EXPECT_STREQ(LanguageList[0].name, "English");
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    EXPECT_EQ(LocalizedStrings[i], defaults_[i]) << "entry " << i;
  }
}

}  // namespace
