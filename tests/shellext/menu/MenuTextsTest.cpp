#include "shellext/menu/MenuTexts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/EnglishStrings.h"
#include "shellext/menu/LanguageArchive.h"
#include "shellext/menu/LanguageOverride.h"
#include "support/ArchiveLines.h"
#include "support/ScratchFolder.h"
#include "sync/util/ResourceData.h"
#include "sync/util/TextConversion.h"
#include "sync/util/ZipReader.h"
#include "sync/util/string/LocalizedStrings.h"
#include "sync/util/utilexternal.h"

namespace {

// Set in the environment of a copy of this program that runs the set-up
// alone (see ACutHostPathReadsNoOverride).
constexpr wchar_t kChildVariable[] = L"VOVE_MENU_TEXTS_CHILD";
constexpr wchar_t kChildMark[] = L"Overridden";

const int kShownEntries[] = {1, 2, 3, 4, 5, 6, 259, 260, 261, 262, 263};

// The language each user language gets. Under Wine the preferred UI
// language follows the Unix locale of the process: CTest runs this program
// once for every LC_ALL below (tests/CMakeLists.txt).
struct UserLanguageCase {
  const char* lcAll;
  const wchar_t* language;  // ISO 639
  const wchar_t* country;   // ISO 3166
  const wchar_t* fileName;  // null: the English defaults
};
const UserLanguageCase kUserLanguages[] = {
    {"en_US.UTF-8", L"en", L"US", nullptr},
    // No entry for the full code (f, r, F, R): the short code finds it.
    {"fr_FR.UTF-8", L"fr", L"FR", L"French!fr.txt"},
    {"pt_BR.UTF-8", L"pt", L"BR", L"Portuguese (Brazil)!ptBR.txt"},
    // Neither code has an entry.
    {"pt_PT.UTF-8", L"pt", L"PT", nullptr},
    {"zh_TW.UTF-8", L"zh", L"TW", nullptr},
    {"ja_JP.UTF-8", L"ja", L"JP", L"Japanese!ja.txt"},
};

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::wstring Environment(const wchar_t* name) {
  wchar_t value[256] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 256);
  return length > 0 && length < 256 ? std::wstring(value, length) : std::wstring();
}

using archivelines::RawLines;
using archivelines::Wide;

// The shown texts as the archive's files give them for one language, read
// without the product's rules (their lines have no escapes).
std::vector<std::wstring> ExpectedShownTexts(const wchar_t* fileName) {
  ZipReader reader;
  reader.Open(std::make_shared<ResourceData>(GetModuleHandleW(nullptr), kLanguageArchiveId,
                                             kLanguageArchiveType));
  const std::vector<std::string> english = RawLines(reader, kEnglishTextName);
  const std::vector<std::string> language = fileName ? RawLines(reader, fileName) : english;
  std::vector<std::wstring> texts;
  for (int entry : kShownEntries) {
    const std::wstring text(EnglishStrings[entry], EnglishLengths[entry]);
    std::wstring translation = L"(missing)";
    for (size_t k = 0; k < english.size() && k < language.size(); ++k) {
      if (Wide(english[k]) == text) {
        translation = Wide(language[k]);
        break;
      }
    }
    ReplaceAppNamePlaceholders(translation);
    texts.push_back(translation);
  }
  return texts;
}

// Writes a file by a "\\?\" path (ScratchFolder would read its drive's
// colon as a stream's).
bool WriteLongPathFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::vector<std::wstring> ShownTexts() {
  std::vector<std::wstring> texts;
  for (int entry : kShownEntries) texts.push_back(LocalizedStrings[entry]);
  return texts;
}

// Not reached here: an allocation failure elsewhere than in an archive read
// (LoadMenuTexts catching std::bad_alloc, a report that runs out of room).
// Nothing short of a fake heap makes those allocations fail; the archive
// read's failure is shown by LanguageArchiveTest in the 32-bit build.

// The override file and the report beside this program, removed before and
// after each test.
class MenuTextsTest : public testing::Test {
 protected:
  void SetUp() override {
    ModuleHandle = GetModuleHandleW(nullptr);
    std::wstring host;
    ASSERT_TRUE(GetHostExecutablePath(host));
    overridePath_ = host + kOverrideSuffix;
    reportPath_ = host + kReportSuffix;
    DeleteFileW(overridePath_.c_str());
    DeleteFileW(reportPath_.c_str());
  }
  void TearDown() override {
    DeleteFileW(overridePath_.c_str());
    DeleteFileW(reportPath_.c_str());
  }

  // The case of this process's language; null when there is none.
  const UserLanguageCase* UserLanguage() {
    const std::wstring language = GetPreferredUILanguageInfo(LOCALE_SISO639LANGNAME);
    const std::wstring country = GetPreferredUILanguageInfo(LOCALE_SISO3166CTRYNAME);
    for (const UserLanguageCase& c : kUserLanguages) {
      if (language == c.language && country == c.country) return &c;
    }
    return nullptr;
  }

  std::wstring overridePath_;
  std::wstring reportPath_;
};

TEST_F(MenuTextsTest, TheUserLanguageChoosesTheFile) {
  if (!Environment(kChildVariable).empty()) GTEST_SKIP() << "a child run";
  const std::wstring lcAll = Environment(L"LC_ALL");
  const UserLanguageCase* c = UserLanguage();
  if (!lcAll.empty()) {
    const UserLanguageCase* asked = nullptr;
    for (const UserLanguageCase& candidate : kUserLanguages) {
      if (lcAll == Wide(candidate.lcAll)) asked = &candidate;
    }
    ASSERT_NE(asked, nullptr) << "no case for this LC_ALL";
    if (c != asked) {
      if (UnderWine()) FAIL() << "Wine did not take the UI language from LC_ALL";
      GTEST_SKIP() << "only Wine takes the UI language from LC_ALL";
    }
  }
  if (!c) GTEST_SKIP() << "no case for this user's UI language";

  int32_t full = 0;
  int32_t shortCode = 0;
  GetUserLanguageCodes(full, shortCode);
  const std::string language = ToUtf8(c->language);
  const std::string letters = language + ToUtf8(c->country);
  EXPECT_EQ(full, PackLanguageCode(letters.data(), letters.size()));
  EXPECT_EQ(shortCode, PackLanguageCode(language.data(), language.size()));

  ASSERT_TRUE(LoadMenuTexts());
  EXPECT_EQ(ShownTexts(), ExpectedShownTexts(c->fileName)) << c->lcAll;
  if (c->fileName) {
    // The language shows: its menu labels are not the English ones.
    for (int entry = 259; entry <= 263; ++entry) {
      std::wstring english = EnglishStrings[entry];
      ReplaceAppNamePlaceholders(english);
      EXPECT_NE(LocalizedStrings[entry], english) << c->lcAll << ", entry " << entry;
    }
  }
  EXPECT_FALSE(ScratchFolder::Exists(reportPath_));
}

// The override applies over the chosen language, and its report lists what
// is still English after both.
TEST_F(MenuTextsTest, TheOverrideBesideTheHostComesLast) {
  if (!Environment(kChildVariable).empty()) GTEST_SKIP() << "a child run";
  const UserLanguageCase* c = UserLanguage();
  if (!c) GTEST_SKIP() << "no case for this user's UI language";
  ASSERT_TRUE(ScratchFolder::WriteBytes(overridePath_,
                                        "Cancel receiving\nAbbrechen (Test)\nNo such text\n?\n"));
  ASSERT_TRUE(LoadMenuTexts());

  std::vector<std::wstring> expected = ExpectedShownTexts(c->fileName);
  expected[6] = L"Abbrechen (Test)";  // entry 259
  EXPECT_EQ(ShownTexts(), expected);

  std::string report;
  ASSERT_TRUE(ScratchFolder::ReadBytes(reportPath_, &report));
  const std::string unknown = std::string(kUnknownStringsHeader) + "No such text\r\n";
  EXPECT_EQ(report.compare(0, unknown.size(), unknown), 0);
  const size_t second = report.find(kStringsNotFoundHeader);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(report.compare(second - 4, 4, "\r\n\r\n"), 0);
  // Only the entries that neither file changed.
  int stillEnglish = 0;
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    stillEnglish += LocalizedStrings[i] == EnglishStrings[i] ? 1 : 0;
  }
  int lines = 0;
  for (size_t at = report.find("\r\n", second + std::strlen(kStringsNotFoundHeader));
       at != std::string::npos; at = report.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, stillEnglish);
  EXPECT_EQ(report.find("\r\nCancel receiving\r\n"), std::string::npos);
}

// The set-up's child run: the set-up alone, and a failure when the override
// file beside the (cut) host path was applied.
TEST(MenuTextsChild, RunsTheSetUp) {
  if (Environment(kChildVariable).empty()) GTEST_SKIP() << "only in a child run";
  ModuleHandle = GetModuleHandleW(nullptr);
  ASSERT_TRUE(LoadMenuTexts());
  EXPECT_NE(LocalizedStrings[259], kChildMark);
}

// A host path longer than the 260-character buffer comes back cut and names
// another file: no override is read and no report written, neither at the
// real path nor at the cut one. The copy of this program lies deep enough
// for its path to be cut inside its file name.
TEST_F(MenuTextsTest, ACutHostPathReadsNoOverride) {
  if (!Environment(kChildVariable).empty()) GTEST_SKIP() << "a child run";
  ScratchFolder scratch;
  std::wstring host;
  ASSERT_TRUE(GetHostExecutablePath(host));
  const std::wstring name = host.substr(host.find_last_of(L'\\') + 1);
  // Cut inside the file name; a folder takes a backslash and at least one
  // character, so one character of room is not enough.
  size_t length = kHostPathCapacity + 2;
  if (length - scratch.path().size() - 1 - name.size() == 1) ++length;
  std::wstring folder = scratch.path();
  for (size_t room = length - folder.size() - 1 - name.size(); room > 0;) {
    size_t part = room > 101 ? 100 : room - 1;
    if (room - part - 1 == 1) --part;
    folder += L"\\" + std::wstring(part, L'd');
    room -= part + 1;
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
  }
  const std::wstring copy = folder + L"\\" + name;
  ASSERT_EQ(copy.size(), length);
  const std::wstring cut = copy.substr(0, kHostPathCapacity - 1);
  const std::wstring files[] = {copy + kOverrideSuffix, cut + kOverrideSuffix, copy + kReportSuffix,
                                cut + kReportSuffix};
  ASSERT_TRUE(CopyFileW((L"\\\\?\\" + host).c_str(), (L"\\\\?\\" + copy).c_str(), FALSE));
  const std::string pair = "Cancel receiving\n" + ToUtf8(kChildMark) + "\n";
  ASSERT_TRUE(WriteLongPathFile(files[0], pair));
  ASSERT_TRUE(WriteLongPathFile(files[1], pair));

  SetEnvironmentVariableW(kChildVariable, L"1");
  std::wstring commandLine = L"\"" + copy + L"\" --gtest_filter=MenuTextsChild.*";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  BOOL started = FALSE;
  DWORD error = 0;
  for (const std::wstring& application : {copy, L"\\\\?\\" + copy}) {
    started = CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &startup, &process);
    if (started) break;
    // The plain path's error says why.
    if (error == 0) error = GetLastError();
  }
  SetEnvironmentVariableW(kChildVariable, nullptr);
  DWORD exitCode = 1;
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  const bool reported =
      ScratchFolder::Exists(L"\\\\?\\" + files[2]) || ScratchFolder::Exists(L"\\\\?\\" + files[3]);
  for (const std::wstring& file : files) DeleteFileW((L"\\\\?\\" + file).c_str());
  DeleteFileW((L"\\\\?\\" + copy).c_str());
  for (std::wstring at = folder; at.size() > scratch.path().size();
       at.erase(at.find_last_of(L'\\'))) {
    RemoveDirectoryW((L"\\\\?\\" + at).c_str());
  }

  if (!started) {
    // Wine 8 refuses to start a program whose path is longer than 259
    // characters (ERROR_INVALID_NAME), so a process cannot see its own path
    // cut there.
    GTEST_SKIP() << "the system starts no program from a " << length << "-character path (error "
                 << error << ")";
  }
  EXPECT_EQ(exitCode, 0u) << "the child applied the override of a cut path";
  EXPECT_FALSE(reported);
}

}  // namespace
