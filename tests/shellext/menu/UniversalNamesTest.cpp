#include "shellext/menu/UniversalNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t kNone = std::wstring::npos;

// What the network provider is asked about: the drive-letter path, without
// the long form's prefix, which the provider fails on (the drive-letter path
// would then be sent instead of its universal name).
TEST(UniversalNamesTest, TheProviderIsAskedAboutTheDriveLetterPath) {
  const struct {
    const wchar_t* path;
    size_t start;
  } cases[] = {
      {L"N:\\share\\a.txt", 0},
      {L"n:", 0},
      {L"\\\\?\\N:\\share\\a.txt", 4},
      {L"\\\\?\\z:\\", 4},
      {L"\\\\?\\UNC\\server\\share\\a", kNone},
      {L"\\\\server\\share\\a", kNone},
      {L"\\\\.\\N:\\a", kNone},
      {L"relative\\a", kNone},
      {L"1:\\a", kNone},
      {L"\\\\?\\", kNone},
      {L"N", kNone},
      {L"", kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DrivePathStart(c.path), c.start) << testing::PrintToString(std::wstring(c.path));
  }
}

// Wine reports no drive as a network drive (its drive types follow the Unix
// file systems, and its network provider answers every path "not
// connected"), so a real universal name cannot be shown here: what can be
// shown is that every other path is sent as it was given, long form kept.
TEST(UniversalNamesTest, PathsOnOtherDrivesAreSentAsGiven) {
  UniversalNames names;
  for (const wchar_t* path : {L"C:\\Windows", L"\\\\?\\C:\\Windows\\x", L"c:\\no such\\file",
                              L"\\\\server\\share\\a", L"relative\\x"}) {
    EXPECT_EQ(names.Of(path), std::wstring(path));
  }
}

}  // namespace
