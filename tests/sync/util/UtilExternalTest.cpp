#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "sync/util/utilexternal.h"

namespace {

std::wstring Unique(const wchar_t* stem) {
  return std::wstring(stem) + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(GetTickCount());
}

// "\\?\" form of an absolute path, for names beyond MAX_PATH.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

bool WriteRaw(const std::wstring& path, const std::string& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == content.size();
}

std::optional<std::string> ReadAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) content.append(chunk, got);
  CloseHandle(file);
  return content;
}

// Names in a folder (given in "\\?\" form), sorted.
std::vector<std::wstring> List(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveTree(const std::wstring& folder) {
  for (const std::wstring& name : List(folder)) {
    std::wstring path = folder + L"\\" + name;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      RemoveTree(path);
    } else {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  }
  RemoveDirectoryW(folder.c_str());
}

using Names = std::vector<std::wstring>;

class SaveFileReplacingTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    dir_ = std::wstring(temp) + Unique(L"SaveFileReplacing");
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(Long(dir_)); }

  std::wstring In(const wchar_t* name) const { return dir_ + L"\\" + name; }
  // A file name in the folder that makes the whole path `length` characters.
  std::wstring PathOfLength(size_t length) const {
    return dir_ + L"\\" + std::wstring(length - dir_.size() - 1, L'n');
  }
  Names Listing() const { return List(Long(dir_)); }

  std::wstring dir_;
};

TEST_F(SaveFileReplacingTest, CreatesAMissingTarget) {
  const std::wstring path = In(L"report.log");
  ASSERT_TRUE(SaveFileReplacing(path.c_str(), "first", 5));
  EXPECT_EQ(ReadAll(path), "first");
  EXPECT_EQ(Listing(), Names{L"report.log"});
}

TEST_F(SaveFileReplacingTest, ReplacesAnExistingTargetAndLeavesNoWorkingFiles) {
  const std::wstring path = In(L"report.log");
  ASSERT_TRUE(WriteRaw(path, "an older and longer content"));
  ASSERT_TRUE(SaveFileReplacing(path.c_str(), "second", 6));
  EXPECT_EQ(ReadAll(path), "second");
  ASSERT_TRUE(SaveFileReplacing(path.c_str(), "third!", 6));
  EXPECT_EQ(ReadAll(path), "third!");
  EXPECT_EQ(Listing(), Names{L"report.log"});
}

TEST_F(SaveFileReplacingTest, EmptyDataEmptiesTheTarget) {
  const std::wstring path = In(L"report.log");
  ASSERT_TRUE(WriteRaw(path, "old"));
  ASSERT_TRUE(SaveFileReplacing(path.c_str(), "", 0));
  EXPECT_EQ(ReadAll(path), "");
  EXPECT_EQ(Listing(), Names{L"report.log"});
}

TEST_F(SaveFileReplacingTest, LeavesTheUsersFilesThatLookLikeBackups) {
  // "<path>.38.tmp" is the name a backup would always get from a generator
  // seeded afresh with 0; a file of the user's under it, or under any other
  // backup-like name, must survive.
  const std::wstring path = In(L"report.log");
  ASSERT_TRUE(WriteRaw(path, "old"));
  ASSERT_TRUE(WriteRaw(In(L"report.log.38.tmp"), "the user's own"));
  ASSERT_TRUE(WriteRaw(In(L"report.log.41.tmp"), "also the user's"));
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(SaveFileReplacing(path.c_str(), "new", 3)) << round;
  }
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(ReadAll(In(L"report.log.38.tmp")), "the user's own");
  EXPECT_EQ(ReadAll(In(L"report.log.41.tmp")), "also the user's");
  EXPECT_EQ(Listing(), (Names{L"report.log", L"report.log.38.tmp", L"report.log.41.tmp"}));
}

TEST_F(SaveFileReplacingTest, FailsForAFolder) {
  const std::wstring path = In(L"folder");
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  EXPECT_FALSE(SaveFileReplacing(path.c_str(), "data", 4));
  EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(Listing(), Names{L"folder"});
  EXPECT_TRUE(List(Long(path)).empty());
}

struct NameLengthCase {
  const char* name;
  bool targetExists;
  size_t pathLength;  // without "\\?\": names must stay below 260
  bool saved;
};

class SaveFileReplacingNameTest : public SaveFileReplacingTest,
                                  public testing::WithParamInterface<NameLengthCase> {};

// A name that its buffer cut would make the call write one file and replace
// another; such a path is refused before anything is written.
TEST_P(SaveFileReplacingNameTest, RefusesNamesThatWouldBeCut) {
  const NameLengthCase& c = GetParam();
  const std::wstring path = PathOfLength(c.pathLength);
  ASSERT_EQ(path.size(), c.pathLength);
  const std::wstring fileName = path.substr(dir_.size() + 1);
  if (c.targetExists) {
    ASSERT_TRUE(WriteRaw(Long(path), "old"));
  }

  EXPECT_EQ(SaveFileReplacing(path.c_str(), "new", 3), c.saved);
  if (c.saved) {
    EXPECT_EQ(ReadAll(Long(path)), "new");
  } else {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    if (c.targetExists) {
      EXPECT_EQ(ReadAll(Long(path)), "old");
    }
  }
  // Nothing but the target, if any: no cut "<path>.ne" or backup remnant.
  EXPECT_EQ(Listing(), c.targetExists || c.saved ? Names{fileName} : Names{});
}

INSTANTIATE_TEST_SUITE_P(Lengths, SaveFileReplacingNameTest,
                         testing::Values(
                             // A missing target is written under its own name.
                             NameLengthCase{"MissingTargetFits", false, 259, true},
                             NameLengthCase{"MissingTargetTooLong", false, 260, false},
                             // An existing one needs "<path>.new" and "<path>.NNNNN.tmp".
                             // The backup name of 249 characters is the longest: 259.
                             NameLengthCase{"ExistingTargetFits", true, 249, true},
                             NameLengthCase{"BackupNameWouldBeCut", true, 250, false},
                             NameLengthCase{"NewNameWouldBeCut", true, 256, false}),
                         [](const testing::TestParamInfo<NameLengthCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SaveFileReplacingTest, ReplacesAFileBeyondMaxPathThroughTheLongForm) {
  const std::wstring folder = Long(dir_) + L"\\" + std::wstring(200, L'd');
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring path = folder + L"\\" + std::wstring(200, L'f');
  ASSERT_TRUE(WriteRaw(path, "old"));
  ASSERT_TRUE(SaveFileReplacing(path.c_str(), "new", 3));
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(List(folder), Names{std::wstring(200, L'f')});
}

TEST_F(SaveFileReplacingTest, FailedWriteLeavesTheTargetAndNoNewFile) {
  const std::wstring path = In(L"report.log");
  ASSERT_TRUE(WriteRaw(path, "old"));
  // Data the system cannot read: WriteFile fails.
  void* unreadable = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(unreadable, nullptr);
  EXPECT_FALSE(SaveFileReplacing(path.c_str(), unreadable, 4096));
  VirtualFree(unreadable, 0, MEM_RELEASE);
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(Listing(), Names{L"report.log"});
}

TEST_F(SaveFileReplacingTest, CountsOfFourGibibytesAreNeverWrittenInFull) {
  if (sizeof(size_t) <= 4) GTEST_SKIP() << "a 32-bit count cannot reach 4 GiB";
  const std::wstring path = In(L"report.log");
  ASSERT_TRUE(WriteRaw(path, "old"));
  // The count reaches the system as its low 32 bits, 3: only those bytes
  // are read, and the short write is reported as a full disk.
  const uint64_t count = (uint64_t{1} << 32) + 3;
  EXPECT_FALSE(SaveFileReplacing(path.c_str(), "abc", static_cast<size_t>(count)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(Listing(), Names{L"report.log"});
}

TEST_F(SaveFileReplacingTest, CopiesOverATargetThatCannotBeReplaced) {
  // A reader that shares writing but not deletion keeps ReplaceFileW from
  // moving the target away, but lets the copy write over it.
  const std::wstring path = In(L"report.log");
  ASSERT_TRUE(WriteRaw(path, "old"));
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SaveFileReplacing(path.c_str(), "new", 3));
  CloseHandle(holder);
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(Listing(), Names{L"report.log"});
}

TEST_F(SaveFileReplacingTest, FailsWhenNeitherReplaceNorCopyCanWrite) {
  // A reader that shares nothing but reading stops both.
  const std::wstring path = In(L"report.log");
  ASSERT_TRUE(WriteRaw(path, "old"));
  HANDLE holder =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(SaveFileReplacing(path.c_str(), "new", 3));
  CloseHandle(holder);
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(Listing(), Names{L"report.log"});
}

TEST(GetCurrentUserNameTest, GivesTheLoggedOnUser) {
  const std::wstring name = GetCurrentUserName();
  ASSERT_FALSE(name.empty());
  wchar_t fromEnvironment[256] = {};
  if (GetEnvironmentVariableW(L"USERNAME", fromEnvironment, 256) > 0) {
    EXPECT_EQ(name, std::wstring(fromEnvironment));
  }
}

// Wine derives the preferred UI language from the Unix locale, so only its
// shape and its agreement with the locale's other names can be checked.
TEST(GetPreferredUILanguageInfoTest, NamesTheFirstPreferredLanguage) {
  const std::wstring iso = GetPreferredUILanguageInfo(LOCALE_SISO639LANGNAME);
  ASSERT_GE(iso.size(), 2u);
  ASSERT_LE(iso.size(), 3u);
  for (wchar_t ch : iso) EXPECT_TRUE(ch >= L'a' && ch <= L'z') << static_cast<int>(ch);
  const std::wstring name = GetPreferredUILanguageInfo(LOCALE_SNAME);
  EXPECT_EQ(name.substr(0, iso.size()), iso);
}

TEST(GetPreferredUILanguageInfoTest, UnknownInformationGivesEmptyText) {
  EXPECT_EQ(GetPreferredUILanguageInfo(0x7FFF), L"");
}

TEST(MutexExistsTest, SeesAMutexOnlyWhileItExists) {
  const std::wstring name = L"Local\\" + Unique(L"UtilExternalTestMutex");
  EXPECT_FALSE(MutexExists(name));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(MutexExists(name));
  CloseHandle(mutex);
  EXPECT_FALSE(MutexExists(name));
}

TEST(MutexExistsTest, AnotherKindOfObjectIsNoMutex) {
  const std::wstring name = L"Local\\" + Unique(L"UtilExternalTestEvent");
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  EXPECT_FALSE(MutexExists(name));
  CloseHandle(event);
}

// Wine's network provider answers every path "not connected", so the
// universal form of a path on a mapped drive cannot be shown here; what can
// be shown is that every other path comes back unchanged.
TEST(GetUniversalNameTest, LocalPathsComeBackUnchanged) {
  for (const wchar_t* path :
       {L"C:\\Windows", L"C:\\no such folder\\file.txt", L"relative\\x", L"\\\\?\\C:\\Windows"}) {
    EXPECT_EQ(GetUniversalName(path), std::wstring(path));
  }
}

}  // namespace
