/*
 * Checks how the install folder is read from the uninstall key in the registry, and how the
 * program's path is formed from it. The tests write real values under the current user and the
 * local machine, through a chosen 32-bit or 64-bit view, and compare the text that comes back.
 * Empty text stands for a missing key, a missing value and a value of unusable shape alike.
 */
#include "shellext/menu/InstallLocation.h"

#include <gtest/gtest.h>

#include <string>

#include "support/UninstallKey.h"

namespace {

class InstallLocationTest : public ::testing::Test {
 protected:
  UninstallKey key_;
};

TEST_F(InstallLocationTest, MissingKeyGivesEmptyText) {
  EXPECT_EQ(GetInstallLocation(HKEY_CURRENT_USER), L"");
  EXPECT_EQ(GetInstallLocation(HKEY_LOCAL_MACHINE), L"");
}

TEST_F(InstallLocationTest, ReadsEachRootOnItsOwn) {
  ASSERT_TRUE(UninstallKey::Set(HKEY_CURRENT_USER, KEY_WOW64_64KEY, L"C:\\Users\\me\\Vove"));
  EXPECT_EQ(GetInstallLocation(HKEY_CURRENT_USER), L"C:\\Users\\me\\Vove");
  EXPECT_EQ(GetInstallLocation(HKEY_LOCAL_MACHINE), L"");
}

// HKEY_LOCAL_MACHINE\Software has separate 64-bit and 32-bit views.
TEST_F(InstallLocationTest, SixtyFourBitViewFirstThenThirtyTwo) {
  // With the 32-bit view filled alone the lookup falls back to it; once the 64-bit value exists
  // too, the same call returns that one.
  ASSERT_TRUE(
      UninstallKey::Set(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"C:\\Program Files (x86)\\Vove"));
  EXPECT_EQ(GetInstallLocation(HKEY_LOCAL_MACHINE), L"C:\\Program Files (x86)\\Vove");
  ASSERT_TRUE(UninstallKey::Set(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"C:\\Program Files\\Vove"));
  EXPECT_EQ(GetInstallLocation(HKEY_LOCAL_MACHINE), L"C:\\Program Files\\Vove");
}

// A key that exists in the 64-bit view without the value is not passed over
// for the 32-bit one.
TEST_F(InstallLocationTest, SixtyFourBitKeyWithoutValueWins) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKey::kKey, 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The key is created and closed without a value, which is the state under test.
  RegCloseKey(key);
  ASSERT_TRUE(UninstallKey::Set(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"C:\\x86"));
  EXPECT_EQ(GetInstallLocation(HKEY_LOCAL_MACHINE), L"");
}

TEST_F(InstallLocationTest, ValueShapes) {
  struct Case {
    const char* what;
    DWORD type;
    std::wstring data;  // stored with the given byte count
    DWORD bytes;
    std::wstring expected;
  };
  // 259 characters plus the NUL make 260 and are accepted; one character more gives empty text,
  // not a shortened path.
  std::wstring longest(259, L'a');
  std::wstring tooLong(260, L'b');
  const Case cases[] = {
      {"259 characters", REG_SZ, longest, 260 * 2, longest},
      {"260 characters and NUL", REG_SZ, tooLong, 261 * 2, L""},
      {"other type", REG_EXPAND_SZ, L"C:\\Vove", 8 * 2, L""},
      {"no terminating NUL", REG_SZ, L"C:\\Vove", 7 * 2, L"C:\\Vove"},
      {"text ends at its first NUL", REG_SZ, std::wstring(L"C:\\A\0B", 6), 7 * 2, L"C:\\A"},
      {"empty", REG_SZ, L"", 2, L""},
  };
  for (const Case& c : cases) {
    std::wstring data = c.data;
    // Pads with NULs so that the byte count passed on stays inside the buffer. For 7 * 2 bytes the
    // string grows to 8 characters, but the NUL at the end is not stored.
    data.resize(c.bytes / 2 + 1);
    ASSERT_TRUE(
        UninstallKey::SetRaw(HKEY_CURRENT_USER, KEY_WOW64_64KEY, c.type, data.data(), c.bytes));
    EXPECT_EQ(GetInstallLocation(HKEY_CURRENT_USER), c.expected) << c.what;
  }
}

TEST(DesktopAppPathTest, ExecutableInTheFolder) {
  EXPECT_EQ(DesktopAppPath(L"C:\\Vove"), L"C:\\Vove\\Talvero Vove.exe");
}

}  // namespace
