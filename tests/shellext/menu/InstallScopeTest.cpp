/*
 * Checks how two install locations and the DLL's path lead to a per-user, per-machine or
 * undetermined scope. A single known location settles it without regard to the DLL; with two, the
 * DLL is compared with the per-user candidate first and then with the per-machine one. The fixture
 * writes three separate files of the same name and contents, so only the identity of the file can
 * tell them apart.
 */
#include "shellext/menu/InstallScope.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/ScratchFolder.h"

namespace {

// Two install folders and a third place, each with a file of the DLL's name.
class InstallScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* folder : {L"user", L"machine", L"elsewhere"}) {
      // A failed assertion here also keeps the test body from running, so no case is judged on
      // missing files.
      ASSERT_TRUE(ScratchFolder::WriteBytes(scratch_ / folder + L"\\menuext.dll", "dll"));
    }
  }
  std::wstring Dll(const wchar_t* folder) const { return scratch_ / folder + L"\\menuext.dll"; }

  ScratchFolder scratch_;
};

TEST_F(InstallScopeTest, TheLocationsAndTheDllsFileDecide) {
  const std::wstring user = scratch_ / L"user";
  const std::wstring machine = scratch_ / L"machine";
  const struct {
    const char* name;
    std::wstring user, machine, dll;
    int32_t scope;
  } cases[] = {
      {"per-user location only", user, L"", Dll(L"elsewhere"), kScopePerUser},
      {"per-machine location only", L"", machine, Dll(L"elsewhere"), kScopePerMachine},
      {"neither", L"", L"", Dll(L"user"), kScopeUndetermined},
      {"both, the DLL is the per-user one", user, machine, Dll(L"user"), kScopePerUser},
      {"both, the DLL is the per-machine one", user, machine, Dll(L"machine"), kScopePerMachine},
      {"both, the DLL lies elsewhere", user, machine, Dll(L"elsewhere"), kScopeUndetermined},
      {"both the same folder: the per-user one is tried first", machine, machine, Dll(L"machine"),
       kScopePerUser},
      // The backslash is added after one that ends the location.
      {"a location with a trailing backslash", user + L"\\", machine, Dll(L"user"), kScopePerUser},
      {"the DLL cannot be opened", user, machine, Dll(L"missing"), kScopeUndetermined},
      {"a candidate that cannot be opened", scratch_ / L"nothing", machine, Dll(L"machine"),
       kScopePerMachine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetermineInstallScope(c.user, c.machine, c.dll), c.scope);
  }
}

// A hard link is the same file: the per-user candidate wins.
TEST_F(InstallScopeTest, AHardLinkIsTheSameFile) {
  // The fixture's file has to go first, because CreateHardLinkW fails when the new name already
  // exists.
  ASSERT_TRUE(DeleteFileW(Dll(L"user").c_str()));
  if (!CreateHardLinkW(Dll(L"user").c_str(), Dll(L"machine").c_str(), nullptr)) {
    GTEST_SKIP() << "no hard links on this file system";
  }
  // The DLL's path is spelled like the machine candidate, yet the user one matches first: files
  // are compared, not path texts.
  EXPECT_EQ(DetermineInstallScope(scratch_ / L"user", scratch_ / L"machine", Dll(L"machine")),
            kScopePerUser);
}

}  // namespace
