// A host that loads the built DLLs, uses one handler and frees them again,
// over and over, as a process does whose dialogs or folder windows each run
// on a thread of their own (COM frees a thread's DLLs at its
// CoUninitialize): each cycle must give back every TLS index, handle and
// byte it took, or the host runs out of TLS indexes and aborts after about a
// thousand cycles. The cycles run in a plain program of their own
// (reloadhost/ReloadCycleHost.cpp), so that what is counted is what the
// DLLs kept, and nothing of this program's runtime and test framework.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/CommandPipeServer.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ProcessStart.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerDll.h"
#include "tests/support/SyncTree.h"
#include "tests/support/VoveSetting.h"

namespace {

// Cycles before the first count: the first ones set up what the system
// keeps for the process (the shell's and GDI+'s own state, COM's tables).
constexpr int kWarmUpCycles = 10;
// Counted cycles: one TLS index, handle or byte a cycle shows after the
// first.
constexpr int kCycles = 400;
// The cycles that wait, for a command's worker or for racing threads.
constexpr int kWaitingCycles = 200;

// The host's figures.
struct Census {
  size_t freeTlsIndexes = 0;
  size_t kernelHandles = 0;
  size_t gdiObjects = 0;
  size_t userObjects = 0;
  unsigned long long heapBytes = 0;
};

struct HostFigures {
  int failed = -1;
  int firstFailed = -1;
  Census before;
  Census after;
  // Around the uses of a DLL that stays loaded.
  unsigned long long heapBeforeUses = 0;
  unsigned long long heapAfterUses = 0;
};

std::ostream& operator<<(std::ostream& out, const Census& census) {
  return out << census.freeTlsIndexes << " free TLS indexes, " << census.kernelHandles
             << " kernel handles, " << census.gdiObjects << " GDI objects, " << census.userObjects
             << " menus or USER objects, " << census.heapBytes << " heap bytes in use";
}

class ReloadCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menuDll_ = scratch_ / L"menuext.dll";
    overlayDll_ = scratch_ / L"overlayext.dll";
    ASSERT_TRUE(
        CopyFileW(serverdll::BuiltDll(MENUEXT_RELATIVE_PATH).c_str(), menuDll_.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(serverdll::BuiltDll(OVERLAYEXT_RELATIVE_PATH).c_str(),
                          overlayDll_.c_str(), FALSE));
    testServerDll_ = serverdll::BuiltDll(L"testserver.dll");
    // "sync": the user's selective sync folder, with a file and a
    // placeholder under way; "readonly" (type 1) and "open" (not
    // selective), the user's too.
    tree_ = scratch_ / L"tree";
    const std::wstring user = overlaytree::UserName();
    ASSERT_FALSE(user.empty());
    ASSERT_TRUE(synctree::MakeRoot(tree_ + L"\\sync", overlaytree::Record(2, true, user)));
    ASSERT_TRUE(synctree::MakePlaceholder(tree_ + L"\\sync\\recv.tvls", 40));
    ASSERT_TRUE(synctree::MakeRoot(tree_ + L"\\readonly", overlaytree::Record(1, true, user)));
    ASSERT_TRUE(synctree::MakeRoot(tree_ + L"\\open", overlaytree::Record(2, false, user)));
    ASSERT_TRUE(overlays_.Set(1));
  }

  // Runs the host on one case; false when it did not run to its end.
  bool RunHost(const wchar_t* name, const std::wstring& dll, int cycles, HostFigures* figures) {
    const std::wstring report = scratch_ / L"report.txt";
    DeleteFileW(report.c_str());
    const std::wstring program = serverdll::BuiltDll(L"ReloadCycleHost.exe");
    std::wstring commandLine = serverdll::Quoted(program) + L" " + name + L" " +
                               serverdll::Quoted(dll) + L" " + serverdll::Quoted(tree_) + L" " +
                               std::to_wstring(kWarmUpCycles) + L" " + std::to_wstring(cycles) +
                               L" " + serverdll::Quoted(report);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!processstart::Start(program.c_str(), &commandLine[0], FALSE, 0, &startup, &process)) {
      ADD_FAILURE() << "the host did not start: " << GetLastError();
      return false;
    }
    CloseHandle(process.hThread);
    // Only a host that hangs takes this long; CTest's own limit is above it.
    const bool ended = WaitForSingleObject(process.hProcess, kHostLimitMs) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 99);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    EXPECT_TRUE(ended) << "the host did not end within " << kHostLimitMs << " ms";
    EXPECT_EQ(code, 0u) << "the host's exit code (3: a warm-up cycle failed)";
    std::string text;
    if (!ended || code != 0 || !ScratchFolder::ReadBytes(report, &text)) return false;
    Census& b = figures->before;
    Census& a = figures->after;
    return std::sscanf(text.c_str(), "%d %d %zu %zu %zu %zu %llu %zu %zu %zu %zu %llu %llu %llu",
                       &figures->failed, &figures->firstFailed, &b.freeTlsIndexes, &b.kernelHandles,
                       &b.gdiObjects, &b.userObjects, &b.heapBytes, &a.freeTlsIndexes,
                       &a.kernelHandles, &a.gdiObjects, &a.userObjects, &a.heapBytes,
                       &figures->heapBeforeUses, &figures->heapAfterUses) == 14;
  }

  static constexpr DWORD kHostLimitMs = 15 * 60 * 1000;

  ScratchFolder scratch_;
  std::wstring menuDll_;
  std::wstring overlayDll_;
  std::wstring testServerDll_;
  std::wstring tree_;
  VoveSetting overlays_{L"EnableOverlay"};
};

TEST_F(ReloadCycleTest, EachHandlerGivesBackWhatItsCycleTook) {
  // The menu is offered while the application's mutex exists.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kUserMutex);
  ASSERT_NE(mutex, nullptr);
  const struct {
    const char* handler;
    const wchar_t* name;
    const std::wstring& dll;
    int cycles;
  } cases[] = {
      // The context menu with its pictures.
      {"context menu", L"menu", menuDll_, kCycles},
      {"placeholder icon", L"icon", menuDll_, kCycles},
      {"read-write overlay", L"read-write", overlayDll_, kCycles},
      {"read-only overlay", L"read-only", overlayDll_, kCycles},
      {"done overlay", L"done", overlayDll_, kCycles},
      // "Share" chosen while the pipe is not there yet: the worker's own
      // reference is the last one, and the DLL unloads on its thread, in
      // FreeLibraryAndExitThread.
      {"a command under way", L"command", menuDll_, kWaitingCycles},
      // Threads race into a once and a static: the waits under contention.
      {"threads racing into a once and a static", L"race", testServerDll_, kWaitingCycles},
      // A failed allocation thrown and caught, as the handlers' methods
      // catch it: the runtime's per-thread exception state.
      {"a use that throws and catches", L"throw", testServerDll_, kCycles},
      {"threads throwing and catching at once", L"throw-threads", testServerDll_, kWaitingCycles},
      // The same threads while one load of the DLL stays: each ending
      // thread gives back its copies of the runtime's thread-local
      // variables (counted around the uses), and the unload the rest.
      {"threads that throw and end under one load", L"threads-ending", testServerDll_,
       kWaitingCycles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handler);
    HostFigures figures;
    if (!RunHost(c.name, c.dll, c.cycles, &figures)) {
      ADD_FAILURE() << "no figures";
      continue;
    }
    const std::string counts = testing::PrintToString(figures.before) + "; after " +
                               std::to_string(c.cycles) + " cycles " +
                               testing::PrintToString(figures.after);
    std::printf("%s: %s\n", c.handler, counts.c_str());
    EXPECT_EQ(figures.failed, 0) << "cycles that failed their use or left the DLL loaded, the "
                                 << "first being cycle " << figures.firstFailed;
    EXPECT_EQ(figures.after.freeTlsIndexes, figures.before.freeTlsIndexes) << counts;
    EXPECT_EQ(figures.after.kernelHandles, figures.before.kernelHandles) << counts;
    EXPECT_EQ(figures.after.gdiObjects, figures.before.gdiObjects) << counts;
    EXPECT_EQ(figures.after.userObjects, figures.before.userObjects) << counts;
    EXPECT_EQ(figures.after.heapBytes, figures.before.heapBytes) << counts;
    EXPECT_EQ(figures.heapAfterUses, figures.heapBeforeUses)
        << "heap bytes in use around the uses of one load";
  }
  CloseHandle(mutex);
}

}  // namespace
