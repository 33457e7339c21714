/*
 * Runs ApplyLanguageOverrideFile on real files beside the test program and checks both of its
 * results, the texts in LocalizedStrings and the bytes of the report. The fixture reloads the
 * tables and removes old files, Apply writes an override and has it read, and then ExpectTexts and
 * Report look at the outcome. StillEnglish builds the expected section with LanguageReport itself,
 * so the layout that class writes is pinned separately, against literal bytes, in the
 * LanguageReportTest cases. The two paths are fixed by the program's own path, so two runs of the
 * same executable at once would disturb each other.
 */
#include "shellext/menu/LanguageOverride.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "shellext/menu/EnglishStrings.h"
#include "support/ScratchFolder.h"
#include "sync/util/string/LocalizedStrings.h"

namespace {

std::wstring HostPath() {
  std::wstring host;
  EXPECT_TRUE(GetHostExecutablePath(host));
  return host;
}

// The lines of the second section for every entry that still has its
// English text, except those listed in changed.
std::string StillEnglish(const std::vector<int>& changed = {}) {
  LanguageReport report;
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    bool skip = false;
    for (int c : changed) skip = skip || c == i;
    std::wstring english = EnglishStrings[i];
    // A text that changes here holds a placeholder, so its loaded form differs from the table's
    // and the entry is left out. The comparison ends at the first NUL, while Append gets the full
    // length, so entry 10 is still written with both its parts.
    ReplaceAppNamePlaceholders(english);
    if (!skip && english == EnglishStrings[i]) {
      report.Append(kStringsNotFoundHeader, EnglishStrings[i], EnglishLengths[i]);
    }
  }
  return std::string(static_cast<const char*>(report.data()), report.size());
}

// The override file and the report beside this test program, as the
// set-up finds them in the host executable's folder.
class LanguageOverrideTest : public testing::Test {
 protected:
  void SetUp() override {
    BuildEnglishStrings();
    LoadDefaultStrings();
    // Copies the texts before an override is applied; ExpectTexts needs them after entries of
    // LocalizedStrings have been replaced.
    for (int i = 0; i < kLocalizedStringCount; ++i) defaults_[i] = LocalizedStrings[i];
    overridePath_ = HostPath() + kOverrideSuffix;
    reportPath_ = HostPath() + kReportSuffix;
    Clean();
  }
  void TearDown() override { Clean(); }
  // The override path can hold a file or, in the first test, a folder. DeleteFileW removes only
  // the one and RemoveDirectoryW only the other, so both are tried and their failures ignored.
  // SetUp calls this too, in case an aborted run left something behind.
  void Clean() {
    DeleteFileW(overridePath_.c_str());
    RemoveDirectoryW(overridePath_.c_str());
    DeleteFileW(reportPath_.c_str());
  }

  // Returns void because ASSERT_TRUE needs it; when the file cannot be written, the override is
  // not applied.
  void Apply(const std::string& bytes) {
    ASSERT_TRUE(ScratchFolder::WriteBytes(overridePath_, bytes));
    ApplyLanguageOverrideFile(overridePath_.c_str());
  }
  // Sets reported_ as well, so a caller can tell a report that could not be read from an empty
  // one; call this before looking at the flag.
  std::string Report() {
    std::string bytes;
    reported_ = ScratchFolder::ReadBytes(reportPath_, &bytes);
    return bytes;
  }
  // Every entry keeps its default but those in changed.
  void ExpectTexts(const std::vector<std::pair<int, std::wstring>>& changed) {
    std::vector<std::wstring> expected(defaults_, defaults_ + kLocalizedStringCount);
    for (const auto& change : changed) expected[change.first] = change.second;
    for (int i = 0; i < kLocalizedStringCount; ++i) {
      EXPECT_EQ(LocalizedStrings[i], expected[i]) << "entry " << i;
    }
  }

  std::wstring defaults_[kLocalizedStringCount];
  std::wstring overridePath_;
  std::wstring reportPath_;
  bool reported_ = false;
};

TEST_F(LanguageOverrideTest, WithoutAnOverrideFileNothingChangesAndNoReportIsWritten) {
  ApplyLanguageOverrideFile(overridePath_.c_str());
  ExpectTexts({});
  EXPECT_FALSE(ScratchFolder::Exists(reportPath_));
  // A folder of that name cannot be read either.
  ASSERT_TRUE(CreateDirectoryW(overridePath_.c_str(), nullptr));
  ApplyLanguageOverrideFile(overridePath_.c_str());
  ExpectTexts({});
  EXPECT_FALSE(ScratchFolder::Exists(reportPath_));
}

// An empty file still writes the report: the entries not translated yet.
TEST_F(LanguageOverrideTest, AnEmptyFileReportsEveryEntryStillInEnglish) {
  Apply("");
  ExpectTexts({});
  const std::string report = Report();
  ASSERT_TRUE(reported_);
  EXPECT_EQ(report, StillEnglish());
  // With no unknown lines the second section starts the file, with no gap before its header.
  EXPECT_EQ(report.find(kStringsNotFoundHeader), 0u);
  EXPECT_EQ(report.find(kUnknownStringsHeader), std::string::npos);
  // Entry 10 with its NULs; entry 272, which ends in a blank, with its
  // marker; a text with a placeholder is never still English.
  EXPECT_NE(report.find("\r\nLog files (*.log)||*.log||\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nSync status: *\r\n"), std::string::npos);
  EXPECT_EQ(report.find("APPNAME"), std::string::npos);
}

struct OverrideCase {
  const char* what;
  std::string file;
  std::vector<std::pair<int, std::wstring>> changed;
  std::vector<std::string> unknown;  // the first section's lines, in order
};

void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.what; }

// Each case is a test of its own with a fresh SetUp, so replacements made by one case do not reach
// the next.
class OverridePairsTest : public LanguageOverrideTest,
                          public testing::WithParamInterface<OverrideCase> {};

TEST_P(OverridePairsTest, ReplaceAndReport) {
  const OverrideCase& c = GetParam();
  Apply(c.file);
  ExpectTexts(c.changed);

  std::string expected;
  if (!c.unknown.empty()) {
    expected = kUnknownStringsHeader;
    for (const std::string& line : c.unknown) expected += line + "\r\n";
  }
  std::vector<int> changed;
  for (const auto& change : c.changed) {
    // A replacement equal to the English text would leave the entry still English, so such an
    // entry must stay in the expected section.
    if (change.second != std::wstring(EnglishStrings[change.first])) {
      changed.push_back(change.first);
    }
  }
  const std::string stillEnglish = StillEnglish(changed);
  // The gap stands only between two sections. It follows the line end of the last unknown line,
  // which makes two empty lines before the next header.
  if (!expected.empty() && !stillEnglish.empty()) expected += "\r\n\r\n";
  expected += stillEnglish;
  EXPECT_EQ(Report(), expected);
}

// Lines are read in pairs. Three entries hold "OK", so the fourth pair finds none free: "OK" is
// reported and "Vier" skipped. A lone backslash unescapes to nothing, so "Cancel receiving" gets
// no replacement and the line after it counts as an English text. In "Bad...end *" the star is
// dropped on reading and put back by the report because the text then ends in a blank. The
// byte-order mark is a separate literal because the C of "Cancel" is a hex digit and would join
// the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverridePairsTest,
    testing::Values(
        OverrideCase{"pairs of an English text and its replacement",
                     "Cancel receiving\nAnnuler\nRemove from all devices\nSupprimer partout\n",
                     {{259, L"Annuler"}, {260, L"Supprimer partout"}},
                     {}},
        OverrideCase{"a replacement ? keeps the text",
                     "Cancel receiving\n?\nRemove from this device\n?*\n",
                     {},
                     {}},
        OverrideCase{"an unknown line is reported and its replacement skipped",
                     "No such text\nAnything\nVove to this device\nHolen\n",
                     {{263, L"Holen"}},
                     {"No such text"}},
        OverrideCase{"a repeated text takes the lowest free entry, one per pair",
                     "OK\nEins\nOK\nZwei\nOK\nDrei\nOK\nVier\n",
                     {{236, L"Eins"}, {255, L"Zwei"}, {305, L"Drei"}},
                     {"OK"}},
        OverrideCase{"placeholders as the table holds them; replacements stored as written",
                     "Share with %APPNAME%\nMit %APPNAME% teilen\nShare with Talvero Vove\nx\n",
                     {{262, L"Mit %APPNAME% teilen"}},
                     {"Share with Talvero Vove"}},
        OverrideCase{"a line that unescapes to nothing starts a new pair",
                     "Cancel receiving\n\\\nRemove from all devices\nSupprimer\n",
                     {{260, L"Supprimer"}},
                     {}},
        OverrideCase{
            "a leading line break", "\r\nCancel receiving\r\nAnnuler\r\n", {{259, L"Annuler"}}, {}},
        OverrideCase{"a byte-order mark and UTF-8",
                     "\xEF\xBB\xBF"
                     "Cancel receiving\n\xE5\x8F\x96\xE6\xB6\x88\n",
                     {{259, L"\u53D6\u6D88"}},
                     {}},
        OverrideCase{"'*' is dropped after unescaping; || ends a replacement",
                     "Sync status: *\nStatut : *\nCancel receiving\nAnn||uler\n"
                     "Remove from all devices\n*\n",
                     {{272, L"Statut : "}, {259, L"Ann"}, {260, L""}},
                     {}},
        OverrideCase{"escapes, blanks and NULs in the report",
                     "Bad\\r\\nline||end *\nx\nTabbed\t*\nx\n||\nx\nCaf\xC3\xA9\nx\n",
                     {},
                     {"Bad\\r\\nline||end *", "Tabbed\t*", "||*", "Caf\xE9"}},
        OverrideCase{"case counts", "cancel receiving\nAnnuler\n", {}, {"cancel receiving"}}));

TEST(LanguageReportTest, LinesUnderTheirHeaders) {
  // A header brings its own line end; Append adds one after each text.
  static const char kA[] = "A\r\n";
  static const char kB[] = "B\r\n";
  LanguageReport report;
  report.Append(kA, L"one", 3);
  report.Append(kA, L"two", 3);
  report.Append(kB, L"three", 5);
  // The header written last is compared by pointer: another header, even
  // one written before, starts a section again.
  report.Append(kA, L"four", 4);
  EXPECT_EQ(std::string(static_cast<const char*>(report.data()), report.size()),
            "A\r\none\r\ntwo\r\n\r\n\r\nB\r\nthree\r\n\r\n\r\nA\r\nfour\r\n");
  EXPECT_TRUE(report.complete());
}

TEST(LanguageReportTest, TextEscapesAndEndMarker) {
  static const char kH[] = "";
  const struct {
    const char* what;
    // Texts with NULs are built with an explicit length, since a plain literal would end at the
    // first one. The count is separate so that it can be shorter than the text or negative. Only
    // the low byte of a character is written: 0x4E2D becomes 0x2D, "-", and 0x0120 becomes 0x20, a
    // blank, which therefore gets the end marker.
    std::wstring text;
    int count;
    std::string line;
  } cases[] = {
      {"plain", L"abc", 3, "abc\r\n"},
      {"only the count is written", L"abcdef", 2, "ab\r\n"},
      {"CR, LF and NUL", std::wstring(L"a\rb\nc\0d", 7), 7, "a\\rb\\nc||d\r\n"},
      {"ends in a blank", L"a ", 2, "a *\r\n"},
      {"ends in a tab", L"a\t", 2, "a\t*\r\n"},
      {"NUL after an ordinary character", std::wstring(L"a\0", 2), 2, "a||\r\n"},
      {"no ordinary character", std::wstring(L"\0\n", 2), 2, "||\\n*\r\n"},
      {"empty", L"", 0, "*\r\n"},
      {"negative count", L"abc", -1, "*\r\n"},
      {"high bits are lost", L"\u00E9\u4E2D", 2, "\xE9-\r\n"},
      {"a character whose low byte is a blank", L"a\u0120", 2, "a *\r\n"},
  };
  for (const auto& c : cases) {
    // A new report for each case, or the lines of earlier cases would stand before this one.
    LanguageReport report;
    report.Append(kH, c.text.c_str(), c.count);
    EXPECT_EQ(std::string(static_cast<const char*>(report.data()), report.size()), c.line)
        << c.what;
  }
}

TEST(HostExecutablePathTest, IsThisProgramsPath) {
  std::wstring host;
  ASSERT_TRUE(GetHostExecutablePath(host));
  wchar_t buffer[1024];
  // The length returned leaves out the terminating NUL. A path of up to 1023 characters fits; a
  // longer one would be cut.
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 1024);
  EXPECT_EQ(host, std::wstring(buffer, length));
}

}  // namespace
