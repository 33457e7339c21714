// A host that frees the built menuext.dll while one of its commands is
// under way, as an application's file dialog does when the dialog's thread
// ends with CoUninitialize (COM then frees the DLLs that thread loaded) or
// calls FreeLibrary itself: the command's worker keeps the DLL loaded until
// it is done, and the DLL then goes by itself. Its own program: a DLL
// unmapped under its worker takes the whole process down.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CommandPipeServer.h"
#include "tests/support/ContextMenuUse.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerDll.h"
#include "tests/support/WaitUntil.h"

namespace {

class MenuExtUnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_ = scratch_ / L"menuext.dll";
    ASSERT_TRUE(CopyFileW(serverdll::BuiltDll(MENUEXT_RELATIVE_PATH).c_str(), dll_.c_str(), FALSE));
    file_ = scratch_ / L"report.txt";
    ASSERT_TRUE(ScratchFolder::WriteBytes(file_, "content"));
  }

  // What Explorer does with the DLL's context menu for the one file, "Share"
  // chosen when asked. The result of the last call made.
  HRESULT UseMenu(HMODULE module, bool share) {
    return contextmenuuse::UseContextMenu(module, {file_}, share);
  }

  bool Loaded() const { return GetModuleHandleW(dll_.c_str()) != nullptr; }

  // True once the DLL is unloaded, false when it is still loaded after
  // kClientLimitMs (longer than its last worker may live).
  bool Unloaded() const {
    return WaitUntil([this] { return !Loaded(); }, kClientLimitMs);
  }

  ScratchFolder scratch_;
  std::wstring dll_;
  std::wstring file_;
};

// The control: with no command under way, the host's last FreeLibrary
// unloads the DLL at once (nothing pins it).
TEST_F(MenuExtUnloadTest, WithNothingUnderWayTheLastFreeLibraryUnloads) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kUserMutex);
  HMODULE module = LoadLibraryW(dll_.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(UseMenu(module, false), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  FreeLibrary(module);
  EXPECT_FALSE(Loaded());
  CloseHandle(mutex);
}

// "Share" while the application's mutex exists but its pipe is not there
// yet, so the worker waits for it; the host lets the DLL go meanwhile. The
// DLL stays until the one message is delivered, then unloads.
TEST_F(MenuExtUnloadTest, ACommandUnderWayKeepsTheDllUntilItIsDone) {
  // No pipe until the DLL has been let go: the worker is still waiting then.
  PipeServerOptions later;
  later.pipeOnRequest = true;
  CommandPipeServer server(kUserPipe, kUserMutex, later);
  HMODULE module = LoadLibraryW(dll_.c_str());
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(UseMenu(module, true), S_OK);
  FreeLibrary(module);
  EXPECT_TRUE(Loaded()) << "the host's FreeLibrary unloaded the DLL under its worker";

  server.Proceed();
  ASSERT_TRUE(server.Finish()) << "the command never reached the pipe";
  const std::string path(file_.begin(), file_.end());
  EXPECT_EQ(server.messages(),
            std::vector<std::string>{"d6:actioni7e5:filesl" + std::to_string(path.size()) + ":" +
                                     path + "e4:lasti1ee"});
  EXPECT_TRUE(Unloaded()) << "the DLL stays loaded after its last command";
}

}  // namespace
