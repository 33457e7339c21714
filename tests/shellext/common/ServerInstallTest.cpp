// The shared self-registration: DllInstall's command-line rule, the writer
// and its failures, and the "_new.dll" path rule. The test plays the DLL: its
// RegisterServer hands out a table under a key of the test's own in
// HKEY_CURRENT_USER, and its UnregisterServer removes what the table writes.
#include "shellext/common/ServerInstall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shellext/common/DllEntry.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/common/RegistryEntry.h"

namespace {

const std::wstring& TestKey() {
  static const std::wstring key =
      L"Software\\TalveroVoveTest\\ServerInstall-" + std::to_wstring(GetCurrentProcessId());
  return key;
}
// Where the table writes; UnregisterServer removes it.
std::wstring TableKey() { return TestKey() + L"\\table"; }

std::vector<RegistryEntry> table;
int unregisterCalls = 0;
bool unregisterResult = true;

}  // namespace

const RegistryEntry* RegisterServer() { return table.data(); }

bool UnregisterServer() {
  ++unregisterCalls;
  RegDeleteTreeW(HKEY_CURRENT_USER, TableKey().c_str());
  return unregisterResult;
}

namespace {

class ServerInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistryRoot = HKEY_CURRENT_USER;
    unregisterCalls = 0;
    unregisterResult = true;
    table.clear();
  }
  void TearDown() override {
    RegistryRoot = HKEY_CURRENT_USER;
    RegDeleteTreeW(HKEY_CURRENT_USER, TestKey().c_str());
    // The shared parent goes when no other test uses it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TalveroVoveTest");
    table.clear();
  }

  // An entry below the table's key.
  static RegistryEntry Entry(const std::wstring& keyFormat, const std::wstring& valueName,
                             const std::wstring& keyArgument, const std::wstring& data) {
    return RegistryEntry{
        HKEY_CURRENT_USER, TableKey() + L"\\" + keyFormat, valueName, REG_SZ, keyArgument, data};
  }
  static void EndTable() { table.push_back(RegistryEntry{nullptr, L"", L"", REG_SZ, L"", L""}); }

  static bool ReadValue(const std::wstring& key, const std::wstring& name, DWORD* type,
                        std::wstring* text, DWORD* size) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (TableKey() + L"\\" + key).c_str(), 0, KEY_READ,
                      &handle) != ERROR_SUCCESS) {
      return false;
    }
    wchar_t buffer[512] = {};
    *size = sizeof(buffer);
    LONG status = RegQueryValueExW(handle, name.c_str(), nullptr, type,
                                   reinterpret_cast<BYTE*>(buffer), size);
    RegCloseKey(handle);
    *text = buffer;
    return status == ERROR_SUCCESS;
  }
  static bool HasValue(const std::wstring& key, const std::wstring& name) {
    DWORD type = 0;
    DWORD size = 0;
    std::wstring text;
    return ReadValue(key, name, &type, &text, &size);
  }
  static bool KeyExists(const std::wstring& path) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(handle);
    return true;
  }
  static bool MakeKey(const std::wstring& path, DWORD options) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, options, KEY_WRITE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(handle);
    return true;
  }
};

TEST_F(ServerInstallTest, OnlyTheCommandLineSChoosesTheMachineRoot) {
  const struct {
    const wchar_t* line;
    bool machine;
  } cases[] = {
      {L"S", true},   {L"s", false}, {L" S", false},   {L"S ", false},
      {L"SS", false}, {L"", false},  {nullptr, false},
  };
  EndTable();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line ? c.line : L"(null)");
    for (BOOL install : {FALSE, TRUE}) {
      RegistryRoot = HKEY_CURRENT_USER;
      EXPECT_EQ(DllInstall(install, c.line), S_OK);
      EXPECT_EQ(RegistryRoot, c.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
    }
  }
}

TEST_F(ServerInstallTest, RemovalReportsWhatUnregisterServerReports) {
  EXPECT_EQ(DllInstall(FALSE, L"S"), S_OK);
  EXPECT_EQ(unregisterCalls, 1);
  unregisterResult = false;
  EXPECT_EQ(DllInstall(FALSE, L""), E_FAIL);
}

TEST_F(ServerInstallTest, InstallRemovesThenWritesEveryEntry) {
  ASSERT_TRUE(MakeKey(TableKey() + L"\\stale", 0));
  table.push_back(Entry(L"CLSID\\%s", L"", L"{ID}", L"Handler name"));
  table.push_back(Entry(L"CLSID\\%s\\InprocServer32", L"ThreadingModel", L"{ID}", L"Apartment"));
  // Without an argument the format is the path itself, '%' and '*' included.
  table.push_back(Entry(L"100%s\\*\\shellex", L"", L"", L"{ID}"));
  table.push_back(Entry(L"Empty", L"Name", L"", L""));
  EndTable();

  EXPECT_EQ(DllInstall(TRUE, L""), S_OK);
  EXPECT_EQ(unregisterCalls, 1);
  EXPECT_FALSE(KeyExists(TableKey() + L"\\stale"));

  const struct {
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* data;
  } expected[] = {
      {L"CLSID\\{ID}", L"", L"Handler name"},
      {L"CLSID\\{ID}\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {L"100%s\\*\\shellex", L"", L"{ID}"},
      {L"Empty", L"Name", L""},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.key);
    DWORD type = 0;
    DWORD size = 0;
    std::wstring text;
    ASSERT_TRUE(ReadValue(e.key, e.name, &type, &text, &size));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(text, e.data);
    // The terminating NUL is stored with the text.
    EXPECT_EQ(size, (std::wstring(e.data).size() + 1) * sizeof(wchar_t));
  }
}

// Each failure ends the install at that entry with the Win32 error kept:
// what came before stays written, what comes after is never written.
TEST_F(ServerInstallTest, AKeyOrValueThatCannotBeWrittenFailsTheInstall) {
  // A volatile key takes no lasting subkeys; a value name may not exceed
  // 16,383 characters.
  const std::wstring volatileKey = TestKey() + L"\\volatile";
  RegistryEntry badKey{HKEY_CURRENT_USER, volatileKey + L"\\%s", L"", REG_SZ, L"lasting", L"x"};
  RegistryEntry badValue = Entry(L"second", std::wstring(16384, L'n'), L"", L"x");
  const struct {
    const char* what;
    RegistryEntry entry;
    DWORD error;
  } cases[] = {
      {"key", badKey, ERROR_CHILD_MUST_BE_VOLATILE},
      {"value", badValue, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Its parent lasts, or nothing lasting could be made beside it.
    ASSERT_TRUE(MakeKey(TestKey(), 0));
    ASSERT_TRUE(MakeKey(volatileKey, REG_OPTION_VOLATILE));
    ASSERT_TRUE(MakeKey(TableKey() + L"\\stale", 0));
    table.clear();
    table.push_back(Entry(L"first", L"", L"", L"written"));
    table.push_back(c.entry);
    table.push_back(Entry(L"third", L"", L"", L"never written"));
    EndTable();

    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(InstallServer());
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(KeyExists(TableKey() + L"\\stale"));
    EXPECT_TRUE(HasValue(L"first", L""));
    EXPECT_FALSE(KeyExists(TableKey() + L"\\third"));

    EXPECT_EQ(DllInstall(TRUE, L""), E_FAIL);
  }
}

TEST(RegisteredModulePathTest, ANewDllRegistersTheFinalName) {
  const struct {
    const wchar_t* file;
    const wchar_t* registered;
  } cases[] = {
      {L"C:\\Program Files\\Vove\\overlayext_new.dll", L"C:\\Program Files\\Vove\\overlayext.dll"},
      {L"a_new.dll", L"a.dll"},
      // The suffix alone is no name; the rule is case-sensitive and only
      // for the end of the name.
      {L"_new.dll", L"_new.dll"},
      {L"C:\\x\\overlayext_NEW.DLL", L"C:\\x\\overlayext_NEW.DLL"},
      {L"C:\\x\\overlayext_New.dll", L"C:\\x\\overlayext_New.dll"},
      {L"C:\\x\\overlayext_new.dll.bak", L"C:\\x\\overlayext_new.dll.bak"},
      {L"C:\\x\\overlayextnew.dll", L"C:\\x\\overlayextnew.dll"},
      {L"C:\\x\\overlayext.dll", L"C:\\x\\overlayext.dll"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeRegisteredModulePath(c.file), c.registered) << c.file;
  }
}

}  // namespace
